/*
 * Checks word splitting, spell checking, suggestions, learning and thesaurus lookup against real
 * dictionaries. The expected verdicts and suggestions come from running the command-line hunspell
 * on the same words, so no list of them is kept here. Tests whose tool or data file is absent skip
 * themselves. Two tests change process-wide state, the USER variable and the system dictionary
 * folder, and set it again before they end, since later tests in the same process would see it.
 */
#include "plugin/common/text/uspellchecker.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tst_spellchecker {

using namespace pelvaro;

namespace {

struct HunspellAnswer
{
    // Stays true unless the answer line starts with & or #, the two marks for a misspelt word;
    // correct words come back under other marks.
    bool right = true;
    QStringList suggestions;
};

// The command-line checker's answer for each word ("-a": one line per word).
QList<HunspellAnswer> hunspellAnswers(const QStringList &words)
{
    QList<HunspellAnswer> out;
    QProcess p;
    p.start(QStringLiteral("hunspell"), {QStringLiteral("-d"), QStringLiteral("de_DE"), QStringLiteral("-a"), QStringLiteral("-i"), QStringLiteral("utf-8")});
    // An empty list makes the caller's size check fail before it indexes any answer.
    if (!p.waitForStarted(-1))
        return out;
    // The leading ^ makes hunspell take the rest of the line as text, even if it begins with a
    // character that is a command in this mode.
    for (const QString &w : words)
        p.write("^" + w.toUtf8() + "\n");
    // End of input is what makes hunspell exit; with the channel left open, the wait without a
    // timeout would never return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line is the banner
        const QString &l = lines.at(i);
        // A blank line follows the answers to each input line, and the split leaves an empty last
        // piece.
        if (l.isEmpty())
            continue;
        HunspellAnswer a;
        if (l.startsWith(u'&')) {
            a.right = false;
            // "& abc 2 1: x, y" gives x and y: the list starts two characters after the colon.
            a.suggestions = l.mid(l.indexOf(QStringLiteral(": ")) + 2).split(QStringLiteral(", "));
        } else if (l.startsWith(u'#')) {
            a.right = false;
        }
        out << a;
    }
    return out;
}

} // namespace

TEST(SpellChecker, WordsOfAText)
{
    // Hyphen and apostrophe inside a word keep it whole, and a leading digit belongs to it; comma,
    // ellipsis and exclamation mark do not.
    const QString text = QStringLiteral("Grüße aus Köln-Deutz, it's 2te Seite… Straße!");
    QStringList words;
    for (const TSpellWord &w : TSpellChecker::Words(text))
        words << text.mid(w.Start, w.Length);
    EXPECT_EQ(words, (QStringList{QStringLiteral("Grüße"), QStringLiteral("aus"), QStringLiteral("Köln-Deutz"),
                                  QStringLiteral("it's"), QStringLiteral("2te"), QStringLiteral("Seite"),
                                  QStringLiteral("Straße")}));
}

TEST(SpellChecker, AgreesWithTheCommandLineChecker)
{
    if (QStandardPaths::findExecutable(QStringLiteral("hunspell")).isEmpty()) {
        GTEST_SKIP() << "hunspell is not installed";
    }
    const QStringList words{
        QStringLiteral("Haus"), QStringLiteral("Hauss"), QStringLiteral("Fotobuch"), QStringLiteral("Fotbuch"),
        QStringLiteral("schön"), QStringLiteral("schoen"), QStringLiteral("Straße"), QStringLiteral("Strase"),
        QStringLiteral("Bäckerei"), QStringLiteral("Bäckrei"), QStringLiteral("Urlaubsfotos"),
        QStringLiteral("Weihnahcten"), QStringLiteral("Geburtstag"), QStringLiteral("Gebutstag"), QStringLiteral("xqzzv"),
    };
    const QList<HunspellAnswer> expected = hunspellAnswers(words);
    // Must stop the test here: answers are paired with words by index below.
    ASSERT_EQ(expected.size(), words.size());
    TSpellChecker checker;
    ASSERT_TRUE(checker.Open({}, QString(), QString()));
    int wrong = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        EXPECT_EQ(checker.Check(words.at(i)), expected.at(i).right) << words.at(i).toStdString();
        if (!expected.at(i).right) {
            ++wrong;
            // Compares the order of the suggestions too, not just which ones there are.
            EXPECT_EQ(checker.Suggest(words.at(i)), expected.at(i).suggestions) << words.at(i).toStdString();
        }
    }
    // Suggestions are compared only for refused words, so this makes sure that comparison really
    // ran.
    EXPECT_GE(wrong, 6);

    // Underlined while typing: the misspelt words of a line, where they stand.
    const QString line = QStringLiteral("Ein schoenes Fotbuch vom Urlaub.");
    QStringList underlined;
    for (const TSpellWord &w : checker.Misspelled(line))
        underlined << line.mid(w.Start, w.Length);
    EXPECT_EQ(underlined, (QStringList{QStringLiteral("schoenes"), QStringLiteral("Fotbuch")}));
}

TEST(SpellChecker, LearntWordsAreKeptInTheUsersDictionary)
{
    QTemporaryDir dir;
    const QString adl = dir.filePath(TSpellChecker::LearningDictionaryName());
    const QString cfg = dir.filePath(QStringLiteral("spell.cfg"));
    {
        // The scope destroys this checker before the second one opens the same files, so what that
        // one knows must come from disk.
        TSpellChecker checker;
        ASSERT_TRUE(checker.Open({dir.path()}, adl, cfg));
        // Also shows a dictionary is loaded, as without one every word passes.
        EXPECT_FALSE(checker.Check(QStringLiteral("Qwirlipax")));
        EXPECT_TRUE(checker.Learn(QStringLiteral("Qwirlipax")));
        EXPECT_TRUE(checker.Check(QStringLiteral("Qwirlipax")));
        checker.Ignore(QStringLiteral("Blubberwort"));
        EXPECT_TRUE(checker.Check(QStringLiteral("Blubberwort")));
        TSpellOptions o;
        o.IgnoreUpperCaseWords = false;
        EXPECT_TRUE(checker.SetOptions(o));
        EXPECT_FALSE(checker.Check(QStringLiteral("QXZW")));
    }
    TSpellChecker again;
    ASSERT_TRUE(again.Open({dir.path()}, adl, cfg));
    EXPECT_TRUE(again.Check(QStringLiteral("Qwirlipax")));
    EXPECT_FALSE(again.Check(QStringLiteral("Blubberwort"))) << "ignoring lasts one session";
    EXPECT_FALSE(again.Options().IgnoreUpperCaseWords);
}

TEST(SpellChecker, LearningDictionaryNameStaysInItsFolder)
{
    const QByteArray old = qgetenv("USER");
    // Holds both slashes and a leading dot, so each check on the name has something to catch.
    qputenv("USER", "../../etc/x");
    const QString name = TSpellChecker::LearningDictionaryName();
    qputenv("USER", old);
    EXPECT_FALSE(name.contains(u'/'));
    EXPECT_FALSE(name.startsWith(u'.'));
    EXPECT_TRUE(name.endsWith(QStringLiteral("_spell.adl")));
}

TEST(SpellChecker, WithoutDictionaryEveryWordPasses)
{
    QTemporaryDir dir;
    TSpellChecker::SetSystemDictionaryFolder(QString());
    TSpellChecker checker;
    EXPECT_FALSE(checker.Open({dir.path()}, QString(), QString()));
    // Reached even if the expectation above fails, because EXPECT, unlike ASSERT, does not leave
    // the test.
    TSpellChecker::SetSystemDictionaryFolder(QStringLiteral("/usr/share/hunspell"));
    EXPECT_FALSE(checker.IsOpen());
    EXPECT_TRUE(checker.Check(QStringLiteral("Fotbuch")));
    EXPECT_TRUE(checker.Misspelled(QStringLiteral("Fotbuch schoen")).isEmpty());
}

TEST(Thesaurus, StagedGermanThesaurus)
{
    TThesaurus thes;
    const QString file = QDir(test::programDir()).filePath(QStringLiteral("roget.adt"));
    if (!QFile::exists(file)) {
        GTEST_SKIP() << "no thesaurus staged";
    }
    ASSERT_TRUE(thes.Open(file));
    const QList<TThesaurusMeaning> meanings = thes.Lookup(QStringLiteral("schön"));
    ASSERT_FALSE(meanings.isEmpty());
    QStringList all;
    // Synonyms are grouped by meaning; pooling them keeps the check independent of which meaning
    // holds the word.
    for (const auto &m : meanings)
        all << m.Synonyms;
    EXPECT_TRUE(all.contains(QStringLiteral("ansehnlich"))) << all.join(u',').toStdString();
    EXPECT_TRUE(thes.Lookup(QStringLiteral("Xyzzyq")).isEmpty());

    TThesaurus missing;
    EXPECT_FALSE(missing.Open(QDir(test::programDir()).filePath(QStringLiteral("nothing.adt"))));
    EXPECT_TRUE(missing.Lookup(QStringLiteral("schön")).isEmpty());
}

}  // namespace tst_spellchecker
