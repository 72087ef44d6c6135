#include "plugin/common/model/urtfcodec.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <limits>

namespace tst_rtfcodec {

using namespace pelvaro;

namespace {

// What the text editor's rich edit writes for two paragraphs.
const char *const kEditorText =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\froman\\fcharset0 Times New Roman;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "{\\*\\generator Msftedit 5.41.15.1515;}\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\f0\\fs75 Gr\\'fc\\'dfe\\b0  "
    "\\i Welt\\i0\\par\r\n"
    "\\pard\\qr\\cf0\\ul\\f1\\fs48 \\u8364?uro \\'80\\ulnone\\par\r\n}\r\n";

struct Run
{
    QString text;
    QString family;
    double points;
    QRgb color;
    bool bold, italic, underline;
};

std::vector<Run> Runs(const QTextBlock &block)
{
    std::vector<Run> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        const QStringList families = f.fontFamilies().toStringList();
        runs.push_back(Run{it.fragment().text(), families.isEmpty() ? QString() : families.first(), f.fontPointSize(),
                           f.foreground().color().rgb(), f.fontWeight() >= QFont::Bold, f.fontItalic(),
                           f.fontUnderline()});
    }
    return runs;
}

void ExpectEditorText(const QTextDocument &doc)
{
    ASSERT_EQ(doc.blockCount(), 2);
    const QTextBlock first = doc.firstBlock();
    const QTextBlock second = first.next();
    EXPECT_EQ(first.text(), QString::fromUtf8("Grüße Welt"));
    EXPECT_EQ(second.text(), QString::fromUtf8("€uro €"));
    EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    const auto a = Runs(first);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].text, QString::fromUtf8("Grüße"));
    EXPECT_EQ(a[0].family, QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(a[0].points, 37.5);
    EXPECT_EQ(a[0].color, qRgb(255, 0, 0));
    EXPECT_TRUE(a[0].bold);
    EXPECT_FALSE(a[1].bold);
    EXPECT_EQ(a[1].text, QStringLiteral(" "));
    EXPECT_TRUE(a[2].italic);
    EXPECT_EQ(a[2].text, QStringLiteral("Welt"));

    const auto b = Runs(second);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].family, QStringLiteral("Times New Roman"));
    EXPECT_DOUBLE_EQ(b[0].points, 24);
    EXPECT_EQ(b[0].color, qRgb(0, 0, 0));
    EXPECT_TRUE(b[0].underline);
    EXPECT_FALSE(b[0].bold);
}

TEST(RtfCodec, ReadsWhatTheEditorWrites)
{
    QTextDocument doc;
    RtfCodec::Read(QString::fromLatin1(kEditorText), doc);
    ExpectEditorText(doc);
}

TEST(RtfCodec, WritesWhatItReadsBack)
{
    QTextDocument doc;
    RtfCodec::Read(QString::fromLatin1(kEditorText), doc);
    const QString written = RtfCodec::Write(doc);
    EXPECT_TRUE(written.startsWith(QLatin1String("{\\rtf1\\ansi")));
    for (const QChar c : written)
        EXPECT_LT(c.unicode(), 0x80) << "only ASCII is written";
    EXPECT_TRUE(written.contains(QLatin1String("Gr\\'fc\\'dfe")));
    EXPECT_TRUE(written.contains(QLatin1String("\\'80uro")));
    EXPECT_TRUE(written.contains(QLatin1String("\\fs75")));
    QTextDocument again;
    RtfCodec::Read(written, again);
    ExpectEditorText(again);
}

TEST(RtfCodec, EscapesMarkupAndCharactersOutsideTheCodePage)
{
    QTextDocument doc;
    doc.setPlainText(QString::fromUtf8("a\\b {c} Ωmega\tend"));
    const QString written = RtfCodec::Write(doc);
    EXPECT_TRUE(written.contains(QLatin1String("a\\\\b \\{c\\} \\u937?mega\\tab end"))) << written.toStdString();
    QTextDocument again;
    RtfCodec::Read(written, again);
    EXPECT_EQ(again.toPlainText(), QString::fromUtf8("a\\b {c} Ωmega\tend"));
}

struct PlainCase
{
    const char *rtf;
    const char *text; // UTF-8
};

class RtfPlainTextTest : public testing::TestWithParam<PlainCase>
{
};

TEST_P(RtfPlainTextTest, Text)
{
    EXPECT_EQ(RtfCodec::PlainText(QString::fromLatin1(GetParam().rtf)), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfPlainTextTest,
    testing::Values(
        // unknown words and starred groups are skipped, their text with them
        PlainCase{"{\\rtf1\\ansi\\lang1031\\kerning2 A{\\*\\unknown hidden}B\\nosuchword C}", "ABC"},
        PlainCase{"{\\rtf1{\\info{\\title T}{\\author Z}}{\\stylesheet{\\s0 Normal;}}Body}", "Body"},
        PlainCase{"{\\rtf1 x{\\pict\\pngblip 89504e47}y}", "xy"},
        // \u with the count of fallback characters to skip
        PlainCase{"{\\rtf1\\uc1 \\u252?ber}", "über"},
        PlainCase{"{\\rtf1\\uc2 \\u8364\\'80\\'80!}", "€!"},
        PlainCase{"{\\rtf1\\uc0 \\u-3913 x}", "\xef\x82\xb7x"},
        PlainCase{"{\\rtf1 {\\uc3 \\u937 abcd}\\u937 ef}", "ΩdΩf"},
        // line breaks in the source are no text; \line and \tab are
        PlainCase{"{\\rtf1 one\r\ntwo\\line three\\tab four}", "onetwo\nthree\tfour"},
        // the last paragraph mark opens no empty line; two marks leave one
        PlainCase{"{\\rtf1 a\\par}", "a"},
        PlainCase{"{\\rtf1 a\\par\\par b\\par}", "a\n\nb"},
        // escaped markup
        PlainCase{"{\\rtf1 \\\\ \\{ \\}}", "\\ { }"},
        // not rich text: taken as it is
        PlainCase{"plain {text}", "plain {text}"}));

TEST(RtfCodec, RefusesTextNestedTooDeep)
{
    QString rtf = QStringLiteral("{\\rtf1 ");
    rtf += QString(RtfCodec::kMaxNesting + 10, u'{');
    QTextDocument doc;
    EXPECT_THROW(RtfCodec::Read(rtf, doc), ERtfError);
}

// The limits are checked without reading as the reader checks them: a text
// CheckLimits lets pass reads, one it refuses the reader refuses.
TEST(RtfCodec, LimitsCheckedWithoutReadingAsTheReaderChecksThem)
{
    const QString start = QStringLiteral("{\\rtf1\\ansi ");
    const auto nested = [&](int groups) {
        return start + QString(groups - 1, u'{') + u'x' + QString(groups - 1, u'}') + u'}';
    };
    const struct { const char *name; QString rtf; bool refused; } cases[] = {
        {"511 groups", nested(511), false},
        {"512 groups", nested(512), true},
        {"groups closed and opened again", start + QStringLiteral("{a}").repeated(2000) + u'}', false},
        {"escaped braces", start + QStringLiteral("\\{").repeated(1000) + u'}', false},
        {"escaped backslash before a brace", start + QStringLiteral("\\\\{").repeated(600) + u'}', true},
        {"braces after the text", nested(3) + QString(600, u'{'), true},
        {"at the length limit", start + QString(RtfCodec::kMaxLength - start.size() - 1, u'a') + u'}', false},
        {"one beyond", start + QString(RtfCodec::kMaxLength - start.size(), u'a') + u'}', true},
        {"plain text beyond", QString(RtfCodec::kMaxLength + 1, u'a'), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool checked = false;
        try {
            RtfCodec::CheckLimits(c.rtf);
        } catch (const ERtfError &) {
            checked = true;
        }
        EXPECT_EQ(checked, c.refused);
        if (c.rtf.size() > 100000)
            continue; // the long ones: the reader's length check is the same comparison
        bool read = false;
        try {
            QTextDocument doc;
            RtfCodec::Read(c.rtf, doc);
        } catch (const ERtfError &) {
            read = true;
        }
        EXPECT_EQ(read, c.refused);
    }
}

// A beginning read stops after the characters asked for (a paragraph mark
// counts as one) and says whether text was left; what it reads is the start
// of the whole text.
TEST(RtfCodec, ABeginningIsTheStartOfTheWholeText)
{
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ");
    for (int i = 0; i < 100; ++i)
        rtf += QStringLiteral("Absatz %1\\par\r\n").arg(i);
    rtf += u'}';
    QTextDocument whole;
    RtfCodec::Read(rtf, whole);
    const QString all = whole.toPlainText();
    for (const qsizetype keep : {1, 9, 10, 11, 500, 100000}) {
        SCOPED_TRACE(keep);
        QTextDocument part;
        const bool more = RtfCodec::ReadBeginning(rtf, part, keep);
        const QString text = part.toPlainText();
        EXPECT_EQ(more, keep < all.size());
        EXPECT_TRUE(all.startsWith(text));
        // a paragraph mark read last opens no line yet
        EXPECT_LE(text.size(), std::min<qsizetype>(keep, all.size()));
        EXPECT_GE(text.size(), std::min<qsizetype>(keep, all.size()) - 1);
    }
}

// The text as rich text: every character outside ASCII as \uN? (a
// character beyond the first plane as its two halves), paragraphs as \par,
// each character its own formatting run when asked.
QString AsRtf(const QString &text, bool runs)
{
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ");
    bool bold = false;
    for (const QChar c : text) {
        if (runs) {
            bold = !bold;
            rtf += bold ? QStringLiteral("\\b ") : QStringLiteral("\\b0 ");
        }
        if (c == u'\n')
            rtf += QStringLiteral("\\par ");
        else if (c.unicode() < 0x80)
            rtf += c;
        else
            rtf += QStringLiteral("\\u%1?").arg(static_cast<int>(static_cast<int16_t>(c.unicode())));
    }
    return rtf + u'}';
}

// Read to be drawn, a run of characters that stack on the one before or
// show nothing of their own keeps its first 30; ordinary text, however it
// combines its characters, is read as it is, and read to be edited every
// text is. The same whether the text is rich or plain, in one run or in
// runs of one character.
TEST(RtfCodec, ReadToBeDrawnLongRunsOfStackingCharactersAreCut)
{
    const auto times = [](const QString &piece, int n) { return piece.repeated(n); };
    const QString acute = QString(QChar(0x0301));
    const QString zwsp = QString(QChar(0x200b));
    const QString tremolo = QString::fromUcs4(U"\U0001D167"); // a combining mark beyond the first plane
    const QString devanagari = QString::fromUtf16(u"\u0915\u094D\u0937\u093F"); // virama and a spacing vowel sign
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flag = QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
    const struct {
        const char *name;
        QString text;
        QString drawn;
    } cases[] = {
        {"decomposed accents", QStringLiteral("Cafe") + acute + QStringLiteral(" e\u0323\u0302"),
         QStringLiteral("Cafe") + acute + QStringLiteral(" e\u0323\u0302")},
        {"zero-width space between words", QStringLiteral("Foto") + zwsp + QStringLiteral("buch"),
         QStringLiteral("Foto") + zwsp + QStringLiteral("buch")},
        {"joined emoji and a tag sequence", family + u' ' + flag, family + u' ' + flag},
        {"a spacing vowel sign", devanagari, devanagari},
        {"thirty accents on a letter", u'a' + times(acute, 30), u'a' + times(acute, 30)},
        {"accents on nothing", times(acute, 5000), times(acute, 30)},
        {"zero-width spaces alone", times(zwsp, 5000), times(zwsp, 30)},
        {"zero-width spaces and accents mixed", times(zwsp + acute, 100), times(zwsp + acute, 15)},
        {"a letter ends a run", times(zwsp, 40) + u'x' + times(zwsp, 40), times(zwsp, 30) + u'x' + times(zwsp, 30)},
        {"a paragraph ends a run", times(acute, 25) + u'\n' + times(acute, 25), times(acute, 25) + u'\n' + times(acute, 25)},
        {"marks beyond the first plane kept or left whole", u'a' + times(tremolo, 40), u'a' + times(tremolo, 30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const int form : {0, 1, 2}) {
            SCOPED_TRACE(form == 0 ? "plain" : form == 1 ? "rich" : "rich, a run a character");
            const QString source = form == 0 ? c.text : AsRtf(c.text, form == 2);
            QTextDocument drawn;
            const bool more = RtfCodec::ReadBeginning(source, drawn, std::numeric_limits<qsizetype>::max(), true,
                                                      RtfCodec::TReadPurpose::Draw);
            EXPECT_FALSE(more);
            EXPECT_EQ(drawn.toPlainText(), c.drawn);
            QTextDocument edited;
            RtfCodec::ReadBeginning(source, edited, std::numeric_limits<qsizetype>::max());
            EXPECT_EQ(edited.toPlainText(), c.text);
        }
    }
}

// Read to be drawn, a paragraph changes its formatting no more often than a
// drawing takes: the rest of it keeps the last run's formatting; the next
// paragraph starts afresh. Read to be edited, every run is kept.
TEST(RtfCodec, ReadToBeDrawnAParagraphHoldsAtMostSoManyRuns)
{
    const int most = RtfCodec::kMostRunsInAParagraph;
    const auto paragraph = [](int runs) {
        QString rtf;
        for (int i = 0; i < runs; ++i)
            rtf += i % 2 ? QStringLiteral("\\b x") : QStringLiteral("\\b0 y");
        return rtf;
    };
    const QString rtf = QStringLiteral("{\\rtf1\\ansi ") + paragraph(most + 10) + QStringLiteral("\\par ")
        + paragraph(most) + u'}';
    const auto runs = [](const QTextBlock &block) {
        std::vector<bool> bold;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            bold.push_back(it.fragment().charFormat().fontWeight() >= QFont::Bold);
        return bold;
    };
    QTextDocument drawn;
    RtfCodec::ReadBeginning(rtf, drawn, std::numeric_limits<qsizetype>::max(), true, RtfCodec::TReadPurpose::Draw);
    QTextDocument edited;
    RtfCodec::Read(rtf, edited);
    EXPECT_EQ(drawn.toPlainText(), edited.toPlainText());
    const std::vector<bool> first = runs(drawn.firstBlock());
    ASSERT_EQ(first.size(), static_cast<std::size_t>(most));
    EXPECT_EQ(drawn.firstBlock().text().size(), most + 10);
    EXPECT_EQ(drawn.firstBlock().begin().fragment().text(), QStringLiteral("y"));
    // the last run: its own character and the ten after it, in its formatting
    EXPECT_EQ((--drawn.firstBlock().end()).fragment().text().size(), 11);
    EXPECT_EQ(runs(drawn.firstBlock().next()).size(), static_cast<std::size_t>(most));
    EXPECT_EQ(runs(edited.firstBlock()).size(), static_cast<std::size_t>(most + 10));
}

TEST(RtfCodec, HugeFontSizesAreHeldWithinBounds)
{
    QTextDocument doc;
    RtfCodec::Read(QStringLiteral("{\\rtf1\\fs99999999 big\\fs0 tiny}"), doc);
    const auto runs = Runs(doc.firstBlock());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_DOUBLE_EQ(runs[0].points, RtfCodec::kMaxPointSize);
    EXPECT_DOUBLE_EQ(runs[1].points, 1.0);
}

// One limit for writing and reading: a text written at the limit reads back,
// one that would be longer is refused when written, not when it is opened again.
TEST(RtfCodec, WhatIsWrittenAtTheLimitReadsBack)
{
    QTextDocument one;
    one.setPlainText(QStringLiteral("a"));
    const qsizetype frame = RtfCodec::Write(one).size() - 1;
    QTextDocument atLimit;
    atLimit.setPlainText(QString(RtfCodec::kMaxLength - frame, u'a'));
    const QString written = RtfCodec::Write(atLimit);
    EXPECT_EQ(written.size(), RtfCodec::kMaxLength);
    QTextDocument read;
    RtfCodec::Read(written, read);
    EXPECT_EQ(read.characterCount(), atLimit.characterCount());

    QTextDocument over;
    over.setPlainText(QString(RtfCodec::kMaxLength - frame + 1, u'a'));
    EXPECT_THROW(RtfCodec::Write(over), ERtfError);
}

struct ScaleCase
{
    const char *rtf;
    double factor;
    const char *scaled;
};

class RtfScaleTest : public testing::TestWithParam<ScaleCase>
{
};

TEST_P(RtfScaleTest, ScalesEveryFontSize)
{
    EXPECT_EQ(RtfCodec::ScaleFontSizes(QString::fromLatin1(GetParam().rtf), GetParam().factor),
              QString::fromLatin1(GetParam().scaled));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfScaleTest,
    testing::Values(ScaleCase{"\\f0\\fs24 Text\\fs48 x", 300.0 / 96, "\\f0\\fs75 Text\\fs150 x"},
                    ScaleCase{"\\fs75 Text", 96.0 / 300, "\\fs24 Text"},
                    ScaleCase{"{\\f0\\fswiss Arial;}", 3.0, "{\\f0\\fswiss Arial;}"},
                    ScaleCase{"\\fs5 a", 0.5, "\\fs2 a"},   // 2.5: halves to even
                    ScaleCase{"\\fs7 a", 0.5, "\\fs4 a"},   // 3.5
                    ScaleCase{"end\\fs24", 2.0, "end\\fs48"},
                    ScaleCase{"\\fs", 2.0, "\\fs"},
                    // an escaped backslash followed by the letters is text
                    ScaleCase{"a\\\\fs24 b\\fs24 c", 2.0, "a\\\\fs24 b\\fs48 c"},
                    ScaleCase{"\\fs24\\fs30 x", 2.0, "\\fs48\\fs60 x"},
                    // sizes stay within what reading accepts, whatever the factor
                    ScaleCase{"\\fs24 x", 1e300, "\\fs8000 x"},
                    ScaleCase{"\\fs99999999999999999999 x", 1.0, "\\fs8000 x"},
                    ScaleCase{"\\fs24 x", -3.0, "\\fs0 x"},
                    ScaleCase{"\\fs24 x", std::numeric_limits<double>::quiet_NaN(), "\\fs24 x"},
                    ScaleCase{"\\fs24 x", std::numeric_limits<double>::infinity(), "\\fs8000 x"}));

} // namespace

}  // namespace tst_rtfcodec
