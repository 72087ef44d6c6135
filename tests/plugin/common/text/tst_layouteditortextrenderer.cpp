#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "plugin/common/model/urtfcodec.h"

#include "gui/skin/uskinfonts.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

namespace tst_layouteditortextrenderer {

using namespace pelvaro;

namespace {

class TextRendererTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { TSkinFonts::Initialize(pelvaro::test::programDir() + QStringLiteral("/fonts")); }

    static QImage Bitmap(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::blue); // what lay there before
        return image;
    }

    // The bounding box of pixels that are not the background.
    static QRect Ink(const QImage &image, QRgb background)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) != (background & 0xffffff))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

const QString kBlackText = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs72 Hallo Welt\\par}");

TEST_F(TextRendererTest, KeyColourAroundUnsmoothedText)
{
    TLayoutEditorTextRenderer renderer;
    renderer.BackgroundColor = TLayoutEditorTextRenderer::GetTransparentColor();
    QImage bitmap = Bitmap(400, 100);
    renderer.Execute(kBlackText, bitmap);
    const QRgb key = qRgb(254, 254, 254);
    int black = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb p = bitmap.pixel(x, y) & 0xffffff;
            ASSERT_TRUE(p == (key & 0xffffff) || p == 0) << "a smoothed pixel at " << x << "," << y;
            black += p == 0;
        }
    EXPECT_GT(black, 200);
    // 36 points at 96 dpi are 48 pixels: the letters start at the top left
    const QRect ink = Ink(bitmap, key);
    EXPECT_LT(ink.top(), 20);
    EXPECT_LT(ink.left(), 10);
    EXPECT_LT(ink.bottom(), 60);
}

struct AlignCase
{
    int alignment;
    int inkTopMin;
    int inkBottomMin;
};

class TextAlignTest : public TextRendererTest, public testing::WithParamInterface<AlignCase>
{
};

TEST_P(TextAlignTest, AlignedTextStandsOnTheBackgroundColour)
{
    TLayoutEditorTextRenderer renderer;
    renderer.BackgroundColor = QColor(200, 230, 20);
    renderer.VerticalAlignment = GetParam().alignment;
    QImage bitmap = Bitmap(400, 300);
    renderer.Execute(kBlackText, bitmap);
    const QRect ink = Ink(bitmap, qRgb(200, 230, 20));
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.top(), GetParam().inkTopMin);
    EXPECT_GE(ink.bottom(), GetParam().inkBottomMin);
    // only black letters on the background: nothing of what lay there before, no black band
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb p = bitmap.pixel(x, y) & 0xffffff;
            ASSERT_TRUE(p == qRgb(200, 230, 20) - 0xff000000u || p == 0) << x << "," << y;
        }
    int blackRows = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        bool all = true;
        for (int x = 0; x < bitmap.width() && all; ++x)
            all = (bitmap.pixel(x, y) & 0xffffff) == 0;
        blackRows += all;
    }
    EXPECT_EQ(blackRows, 0);
}

INSTANTIATE_TEST_SUITE_P(Alignments, TextAlignTest,
                         testing::Values(AlignCase{0, 0, 0}, AlignCase{1, 230, 280}, AlignCase{2, 110, 140}));

TEST_F(TextRendererTest, LaidOutAtLayoutSizeAndDrawnScaled)
{
    // The same text for a 2480 x 3508 layout in a tenth-size bitmap is a tenth as big.
    const QString text = QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs600 WWWWWWWW WWWWWWWW\\par}");
    TLayoutEditorTextRenderer renderer;
    renderer.BackgroundColor = Qt::white;
    QImage full(2480, 3508, QImage::Format_RGB32);
    renderer.Execute(text, full);
    QImage small = Bitmap(248, 351);
    renderer.Execute(text, small, 2480, 3508);
    const QRect big = Ink(full, qRgb(255, 255, 255));
    const QRect tenth = Ink(small, qRgb(255, 255, 255));
    ASSERT_FALSE(big.isNull());
    ASSERT_FALSE(tenth.isNull());
    EXPECT_NEAR(tenth.width(), big.width() / 10.0, 3);
    EXPECT_NEAR(tenth.bottom(), big.bottom() / 10.0, 3);
    // laid out at the full width: the second word wrapped onto a second line
    EXPECT_GT(big.height(), 400);
}

// A long text in a small area: only what the area shows is laid out (and no
// more than a quarter MiB of characters), and the picture is the one its
// visible beginning gives, at every vertical alignment.
TEST_F(TextRendererTest, ALongTextDrawsWhatItsBeginningShows)
{
    const QString head = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ");
    const auto words = [&head](qsizetype length) {
        QString text = head;
        const QString word = QStringLiteral("Wort ");
        text.reserve(length + word.size());
        while (text.size() + word.size() + 1 <= length)
            text += word;
        return text + u'}';
    };
    const auto paragraphs = [&head](int count) {
        QString text = head;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("Absatz %1\\par\r\n").arg(i);
        return text + u'}';
    };
    // A first character followed by as many of another as fit in the length:
    // characters without width (zero-width spaces, accents stacked on one
    // letter) never reach a line below the area; the first quarter MiB of
    // them is what is drawn.
    const auto repeated = [&head](const QString &first, const QString &next, qsizetype characters, qsizetype length) {
        QString text = head + first;
        const qsizetype count = std::min(characters - 1, (length - text.size() - 1) / next.size());
        text.reserve(text.size() + count * next.size() + 1);
        for (qsizetype i = 0; i < count; ++i)
            text += next;
        return text + u'}';
    };
    const qsizetype all = RtfCodec::kMaxLength;
    const qsizetype drawn = RtfCodec::kMaxLaidOutCharacters;
    const QString zw = QStringLiteral("\\u8203?");
    const QString accent = QStringLiteral("\\u769?");
    const struct { const char *name; QString whole; QString beginning; } cases[] = {
        {"16 MiB of words", words(RtfCodec::kMaxLength), words(20000)},
        {"200000 paragraphs", paragraphs(200000), paragraphs(100)},
        {"16 MiB of short paragraphs", paragraphs(850000), paragraphs(100)},
        {"16 MiB of zero-width spaces", repeated(QStringLiteral("A"), zw, all, all), repeated(QStringLiteral("A"), zw, drawn, all)},
        {"a letter under 16 MiB of accents", repeated(QStringLiteral("a"), accent, all, all),
         repeated(QStringLiteral("a"), accent, drawn, all)},
    };
    for (const auto &c : cases) {
        for (const int vertical : {0, 2}) {
            TLayoutEditorTextRenderer renderer;
            renderer.BackgroundColor = Qt::white;
            renderer.VerticalAlignment = vertical;
            QImage whole = Bitmap(400, 200);
            renderer.Execute(c.whole, whole);
            QImage beginning = Bitmap(400, 200);
            renderer.Execute(c.beginning, beginning);
            EXPECT_FALSE(Ink(whole, qRgb(255, 255, 255)).isNull()) << c.name;
            EXPECT_TRUE(whole == beginning) << c.name << ", vertical " << vertical;
        }
    }
}

// Texts with nothing visible before their zero-width spaces or stacked
// accents, as many characters as a text lays out (and the same in formatting
// runs of one character each, and as plain text), and tiny letters each in a
// formatting run of its own,
// in the fonts where laying them out costs most: each is drawn and measured
// in seconds, on a page laid out at A4's 1123 x 794 layout pixels, drawn at
// the editor's size (half of them) and at the finish's (300 dpi). Where
// nothing stands under them, nothing visible is drawn. "Seconds" is the
// processor time the drawing spends, whatever else the machine does.
struct TUnseenText
{
    const char *name;
    QString (*text)();
    bool inkless = true;
};

// The rich text in the font with the piece repeated count times after the first.
QString Repeated(const char *font, const QString &first, const QString &piece, qsizetype count)
{
    QString text = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 %1;}}\\f0\\fs24 ").arg(QLatin1String(font)) + first;
    text.reserve(text.size() + count * piece.size() + 1);
    for (qsizetype i = 0; i < count; ++i)
        text += piece;
    return text + u'}';
}

constexpr qsizetype kLaidOut = RtfCodec::kMaxLaidOutCharacters;

const TUnseenText kUnseenTexts[] = {
    {"ZeroWidthSpaces", [] { return Repeated("Arial", {}, QStringLiteral("\\u8203?"), kLaidOut); }},
    {"AccentsOnNothing", [] { return Repeated("Times New Roman", {}, QStringLiteral("\\u769?"), kLaidOut); }},
    {"SpaceUnderAccents", [] { return Repeated("Times New Roman", QStringLiteral(" "), QStringLiteral("\\u769?"), kLaidOut); },
     false},
    {"OneCharacterRuns", [] { return Repeated("Arial", {}, QStringLiteral("\\b\\u8203?\\b0\\u769?"), kLaidOut / 2); }},
    {"PlainZeroWidthSpaces", [] { return QString(kLaidOut, QChar(0x200b)); }},
    // letters at 2 points, each in a run of its own: the area holds them all
    {"TinyLettersInRunsOfOne",
     [] {
         return Repeated("Arial", QStringLiteral("\\fs4 "), QStringLiteral("\\b a\\b0 b"), kLaidOut / 4);
     },
     false},
};

struct TUnseenCase
{
    TUnseenText text;
    const char *at;
    QSize bitmap;
};

class UnseenTextTest : public TextRendererTest, public testing::WithParamInterface<TUnseenCase>
{
};

TEST_P(UnseenTextTest, DrawnWithinSeconds)
{
    const QString text = GetParam().text.text();
    std::vector<QImage> drawn;
    // What the drawing spends is the limit; the wall clock only ends a hang,
    // as a machine busy with five times its cores' work stretches it.
    test::ProcessorClock spent;
    QElapsedTimer clock;
    clock.start();
    for (const int vertical : {0, 2}) {
        TLayoutEditorTextRenderer renderer;
        renderer.VerticalAlignment = vertical;
        renderer.BackgroundColor = TLayoutEditorTextRenderer::GetTransparentColor();
        drawn.emplace_back(GetParam().bitmap, QImage::Format_RGB888);
        renderer.Execute(text, drawn.back(), 1123, 794);
    }
    EXPECT_GE(TLayoutEditorTextRenderer::UsedHeight(text, 1123), 0);
    EXPECT_LT(spent.elapsedMs(), 5000) << "processor time drawn twice and measured";
    EXPECT_LT(clock.elapsed(), 120000) << "drawn twice and measured";
    if (GetParam().text.inkless) {
        for (const QImage &bitmap : drawn)
            EXPECT_TRUE(Ink(bitmap.convertToFormat(QImage::Format_RGB32), qRgb(254, 254, 254)).isNull());
    }
}

std::vector<TUnseenCase> UnseenCases()
{
    std::vector<TUnseenCase> cases;
    for (const TUnseenText &text : kUnseenTexts) {
        cases.push_back({text, "Editor", QSize(562, 397)});
        cases.push_back({text, "Finish", QSize(3508, 2480)});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, UnseenTextTest, testing::ValuesIn(UnseenCases()),
                         [](const testing::TestParamInfo<TUnseenCase> &info) {
                             return std::string(info.param.text.name) + "At" + info.param.at;
                         });

TEST_F(TextRendererTest, LayoutPixelsAreNinetySixthsOfAnInch)
{
    // 72 points are one inch: a line is at least 96 layout pixels high
    const int used = TLayoutEditorTextRenderer::UsedHeight(QStringLiteral("{\\rtf1\\fs144 X\\par}"), 1000);
    EXPECT_GE(used, 96);
    EXPECT_LE(used, 130);
}

TEST_F(TextRendererTest, EmptyTextAndUnknownAlignment)
{
    TLayoutEditorTextRenderer renderer;
    QImage bitmap = Bitmap(50, 50);
    renderer.Execute(QString(), bitmap);
    EXPECT_EQ(bitmap.pixel(10, 10), qRgb(0, 0, 255));
    renderer.VerticalAlignment = 3;
    try {
        renderer.Execute(kBlackText, bitmap);
        FAIL() << "alignment 3 was taken";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TLayoutEditorTextRenderer.AlignBitmap: nothing to align to 3"));
    }
}

} // namespace

}  // namespace tst_layouteditortextrenderer
