/*
 * Checks German words with hunspell and looks up synonyms with MyThes, converting between QString
 * and the encoding the dictionary uses. TSpellChecker::Open loads the main dictionary and then
 * adds the learnt words to the same hunspell object, so Check and Suggest have one source to ask.
 * Words cuts a text into ranges, and Misspelled puts each through Check, which applies the options
 * and the ignored words before it asks hunspell. Learn changes both the loaded dictionary and the
 * learning file, Ignore just a set in memory. TThesaurus works on its own and shares only the word
 * length limit.
 */
#include "uspellchecker.h"

#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell/hunspell.hxx>
#include <mythes.hxx>

namespace pelvaro {

namespace {

// One folder for all checkers of the process. SetSystemDictionaryFolder assigns through the
// returned reference, and a checker reads it in Open, so a change does not touch a dictionary
// already loaded.
QString &systemDictionaries()
{
    static QString folder = QStringLiteral("/usr/share/hunspell");
    return folder;
}
const QString kDictionary = QStringLiteral("de_DE");
// Learning dictionaries and words beyond these are not taken.
constexpr qint64 kMaxLearningFileSize = 4 * 1024 * 1024;
constexpr qsizetype kMaxWordLength = 100;

// Combining marks count as part of a word, so a "u" followed by a separate diaeresis does not
// split it.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing; }

} // namespace

TSpellChecker::TSpellChecker() = default;
// Defined here because the header only declares Hunspell, and unique_ptr needs the complete type
// to delete it.
TSpellChecker::~TSpellChecker() = default;

QString TSpellChecker::LearningDictionaryName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    // The name becomes part of a file name: nothing that leaves the folder.
    QString safe;
    // "max/m" becomes "max_m". Dots are kept here, so leading ones have to go in the next step.
    for (QChar c : user)
        safe += (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.') ? c : u'_';
    while (safe.startsWith(u'.'))
        safe.remove(0, 1);
    // Reached with neither variable set, or with a name made of dots only.
    if (safe.isEmpty())
        safe = QStringLiteral("user");
    return safe + QStringLiteral("_spell.adl");
}

void TSpellChecker::SetSystemDictionaryFolder(const QString &folder) { systemDictionaries() = folder; }

// The old dictionary goes first, so a failed Open leaves the checker off. The file paths and
// options are taken over even then, and words ignored earlier stay ignored.
bool TSpellChecker::Open(const QStringList &dictionaryFolders, const QString &learningDictionary,
                         const QString &configFile)
{
    m_hunspell.reset();
    m_learningFile = learningDictionary;
    m_configFile = configFile;
    m_dicFile.clear();

    // A key missing from the file counts as true; without a file the options stay as they are.
    if (!configFile.isEmpty() && QFileInfo::exists(configFile)) {
        QSettings cfg(configFile, QSettings::IniFormat);
        m_options.IgnoreUpperCaseWords = cfg.value(QStringLiteral("Spelling/IgnoreUpperCaseWords"), true).toBool();
        m_options.IgnoreWordsWithDigits = cfg.value(QStringLiteral("Spelling/IgnoreWordsWithDigits"), true).toBool();
    }

    QStringList folders = dictionaryFolders;
    folders << systemDictionaries();
    for (const QString &folder : folders) {
        // An empty name would make QDir search the current directory.
        if (folder.isEmpty())
            continue;
        const QString aff = QDir(folder).filePath(kDictionary + QStringLiteral(".aff"));
        const QString dic = QDir(folder).filePath(kDictionary + QStringLiteral(".dic"));
        // Hunspell needs both files, so a folder with only one of them is passed over for the
        // next.
        if (QFileInfo(aff).isFile() && QFileInfo(dic).isFile()) {
            m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
            m_dicFile = dic;
            break;
        }
    }
    if (!m_hunspell) {
        LogError(QStringLiteral("Spell checking off: no dictionary %1 in %2").arg(kDictionary, folders.join(QStringLiteral(", "))));
        return false;
    }
    // Must be known before the first encode call, which the learnt words below already make.
    m_utf8 = QString::fromStdString(m_hunspell->get_dict_encoding()).compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0;

    QFile learnt(learningDictionary);
    // A missing file has size 0 and fails to open, which simply means no learnt words.
    if (!learningDictionary.isEmpty() && learnt.size() <= kMaxLearningFileSize && learnt.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(learnt.readAll()).split(u'\n');
        for (QString line : lines) {
            // Trimming also removes the carriage return of a file with Windows line ends.
            line = line.trimmed();
            if (!line.isEmpty() && line.size() <= kMaxWordLength)
                m_hunspell->add(encode(line));
        }
    }
    return true;
}

std::string TSpellChecker::encode(const QString &word) const
{
    if (m_utf8)
        return word.toStdString();
    QStringEncoder enc(QStringEncoder::Latin1);
    const QByteArray bytes = enc(word);
    return bytes.toStdString();
}

QString TSpellChecker::decode(const std::string &text) const
{
    if (m_utf8)
        return QString::fromStdString(text);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Tells which words count as right without hunspell being asked.
bool TSpellChecker::skipped(const QString &word) const
{
    if (word.size() > kMaxWordLength)
        return true;
    bool digit = false, lower = false;
    for (QChar c : word) {
        digit |= c.isDigit();
        lower |= c.isLower();
    }
    if (digit && m_options.IgnoreWordsWithDigits)
        return true;
    // "USB" is skipped, a single "A" is not. Digits are not lower case either, so "42" is skipped
    // here even with IgnoreWordsWithDigits off.
    if (!lower && word.size() > 1 && m_options.IgnoreUpperCaseWords)
        return true;
    // An exact comparison: ignoring "Foo" does not cover "foo".
    return m_ignored.contains(word);
}

bool TSpellChecker::Check(const QString &word) const
{
    if (!m_hunspell || word.isEmpty() || skipped(word))
        return true;
    return m_hunspell->spell(encode(word));
}

// Does not consult the options or the ignored words, so it can give suggestions for a word that
// Check accepts.
QStringList TSpellChecker::Suggest(const QString &word) const
{
    QStringList out;
    if (!m_hunspell || word.isEmpty() || word.size() > kMaxWordLength)
        return out;
    for (const std::string &s : m_hunspell->suggest(encode(word)))
        out << decode(s);
    return out;
}

// The word enters the loaded dictionary before the file is written. If saving fails the result is
// false, yet the word counts as right until the next Open.
bool TSpellChecker::Learn(const QString &word)
{
    const QString w = word.trimmed();
    // A line break inside the word would turn it into two entries of the file.
    if (!m_hunspell || w.isEmpty() || w.size() > kMaxWordLength || w.contains(u'\n'))
        return false;
    m_hunspell->add(encode(w));
    if (m_learningFile.isEmpty())
        return true;
    // Written whole through a temporary name: a full disk loses no learnt word.
    QByteArray content;
    QFile old(m_learningFile);
    if (old.size() <= kMaxLearningFileSize && old.open(QIODevice::ReadOnly))
        content = old.readAll();
    old.close();
    // Without this, a last line "Haus" lacking its line end would merge with a new "Maus" into
    // "HausMaus".
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += w.toUtf8() + '\n';
    QSaveFile out(m_learningFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        LogError(QStringLiteral("Error saving %1: %2").arg(m_learningFile, out.errorString()));
        return false;
    }
    return true;
}

void TSpellChecker::Ignore(const QString &word) { m_ignored.insert(word); }

// The new options apply at once, even if writing them fails and false is returned.
bool TSpellChecker::SetOptions(const TSpellOptions &options)
{
    m_options = options;
    if (m_configFile.isEmpty())
        return true;
    QSettings cfg(m_configFile, QSettings::IniFormat);
    cfg.setValue(QStringLiteral("Spelling/IgnoreUpperCaseWords"), options.IgnoreUpperCaseWords);
    cfg.setValue(QStringLiteral("Spelling/IgnoreWordsWithDigits"), options.IgnoreWordsWithDigits);
    // setValue only changes the settings in memory; the status tells about the writing only after
    // sync.
    cfg.sync();
    if (cfg.status() != QSettings::NoError) {
        LogError(QStringLiteral("Error saving %1").arg(m_configFile));
        return false;
    }
    return true;
}

// Positions and lengths count QChars. "Das Auto-Radio geht's." gives {0, 3}, {4, 10} and {15, 6}.
QList<TSpellWord> TSpellChecker::Words(const QString &text)
{
    QList<TSpellWord> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isWordChar(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n) {
            if (isWordChar(text.at(i))) {
                ++i;
                continue;
            }
            // A hyphen or apostrophe between two word characters stays in the word.
            const QChar c = text.at(i);
            // The look ahead leaves a closing hyphen out: "Haus-" gives "Haus", and "a--b" gives
            // two words.
            if ((c == u'-' || c == u'\'' || c == QChar(0x2019)) && i + 1 < n && isWordChar(text.at(i + 1))) {
                ++i;
                continue;
            }
            break;
        }
        out << TSpellWord{start, i - start};
    }
    return out;
}

QList<TSpellWord> TSpellChecker::Misspelled(const QString &text) const
{
    QList<TSpellWord> out;
    if (!m_hunspell)
        return out;
    for (const TSpellWord &w : Words(text))
        if (!Check(text.mid(w.Start, w.Length)))
            out << w;
    return out;
}

// ------------------------------------------------------------------ TThesaurus

TThesaurus::TThesaurus() = default;
TThesaurus::~TThesaurus() = default;

bool TThesaurus::Open(const QString &dataFile)
{
    m_thes.reset();
    QString index = dataFile;
    const qsizetype dot = index.lastIndexOf(u'.');
    // Only a dot behind the last slash starts an extension: "/a.b/th" gives "/a.b/th.idx",
    // "/a.b/th.dat" gives the same.
    if (dot > index.lastIndexOf(u'/'))
        index.truncate(dot);
    index += QStringLiteral(".idx");
    if (!QFileInfo(dataFile).isFile() || !QFileInfo(index).isFile()) {
        LogError(QStringLiteral("Thesaurus off: %1 or its index is missing").arg(dataFile));
        return false;
    }
    m_thes = std::make_unique<MyThes>(QFile::encodeName(index).constData(), QFile::encodeName(dataFile).constData());
    const char *enc = m_thes->get_th_encoding();
    m_utf8 = enc && QByteArray(enc).trimmed().compare("UTF-8", Qt::CaseInsensitive) == 0;
    return true;
}

// An empty list stands for a closed thesaurus, an empty or overlong word, and a word without an
// entry alike.
QList<TThesaurusMeaning> TThesaurus::Lookup(const QString &word) const
{
    QList<TThesaurusMeaning> out;
    if (!m_thes || word.isEmpty() || word.size() > kMaxWordLength)
        return out;
    const QByteArray key = m_utf8 ? word.toUtf8() : word.toLatin1();
    mentry *entries = nullptr;
    const int count = m_thes->Lookup(key.constData(), static_cast<int>(key.size()), &entries);
    auto text = [this](const char *s) { return s ? (m_utf8 ? QString::fromUtf8(s) : QString::fromLatin1(s)) : QString(); };
    for (int i = 0; i < count; ++i) {
        TThesaurusMeaning m;
        m.Definition = text(entries[i].defn);
        for (int k = 0; k < entries[i].count; ++k)
            m.Synonyms << text(entries[i].psyns[k]);
        out << m;
    }
    // MyThes allocated the entries and has to free them with the same count. Their texts were
    // copied into QStrings above.
    if (count > 0)
        m_thes->CleanUpAfterLookup(&entries, count);
    return out;
}

} // namespace pelvaro
