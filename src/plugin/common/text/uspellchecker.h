#pragma once

// German spelling and thesaurus for the text editor.
//
// TSpellChecker checks words against the main German dictionary (hunspell's
// "de_DE.aff"/"de_DE.dic", looked up in the folders given and then in the
// system's dictionary folder) and a learning dictionary of the user's own
// words (one word a line, UTF-8), which "Hinzufügen" extends. Its options are
// kept in a small configuration file. Without a dictionary the checker is off:
// every word counts as right, and that is logged once.
//
// TThesaurus looks words up in a thesaurus file (MyThes format: the data file
// and its ".idx" index beside it).

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;
class MyThes;

namespace pelvaro {

struct TSpellWord
{
    qsizetype Start = 0;
    qsizetype Length = 0;
    bool operator==(const TSpellWord &) const = default;
};

struct TSpellOptions
{
    bool IgnoreUpperCaseWords = true;  // "USB", "DIN"
    bool IgnoreWordsWithDigits = true; // "A4", "2te"
};

class TSpellChecker
{
public:
    TSpellChecker();
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker &) = delete;
    TSpellChecker &operator=(const TSpellChecker &) = delete;

    // Opens "de_DE" from the first folder holding it (then the system's), the
    // learning dictionary and the configuration file (both may be missing).
    bool Open(const QStringList &dictionaryFolders, const QString &learningDictionary, const QString &configFile);
    bool IsOpen() const { return m_hunspell != nullptr; }
    QString DictionaryFile() const { return m_dicFile; }

    // True for a right word, an ignored or learnt one, or while off.
    bool Check(const QString &word) const;
    QStringList Suggest(const QString &word) const;
    // Takes the word into the learning dictionary (written at once).
    bool Learn(const QString &word);
    // Ignores the word until the checker goes.
    void Ignore(const QString &word);

    TSpellOptions Options() const { return m_options; }
    // Keeps the options and writes the configuration file.
    bool SetOptions(const TSpellOptions &options);

    // The words of a text (letters, inner hyphens and apostrophes).
    static QList<TSpellWord> Words(const QString &text);
    // The words of the text that are not right.
    QList<TSpellWord> Misspelled(const QString &text) const;

    // "<user>_spell.adl": the learning dictionary's name for the logged-in user.
    static QString LearningDictionaryName();
    // The system's dictionary folder, searched after the given ones
    // ("/usr/share/hunspell"; empty searches none).
    static void SetSystemDictionaryFolder(const QString &folder);

private:
    bool skipped(const QString &word) const;
    std::string encode(const QString &word) const;
    QString decode(const std::string &text) const;

    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8 = true;
    QString m_dicFile;
    QString m_learningFile;
    QString m_configFile;
    QSet<QString> m_ignored;
    TSpellOptions m_options;
};

struct TThesaurusMeaning
{
    QString Definition;
    QStringList Synonyms;
};

class TThesaurus
{
public:
    TThesaurus();
    ~TThesaurus();
    // The data file; its index is the same name with ".idx".
    bool Open(const QString &dataFile);
    bool IsOpen() const { return m_thes != nullptr; }
    QList<TThesaurusMeaning> Lookup(const QString &word) const;

private:
    std::unique_ptr<MyThes> m_thes;
    bool m_utf8 = true;
};

} // namespace pelvaro
