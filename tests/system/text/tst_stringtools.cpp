/*
 * Checks the small text helpers for padding, version comparison, e-mail syntax, wildcards, tokens,
 * XOR and trimming, and then the screen size type that is parsed from texts such as 1024x768. Most
 * tests run a table of input and expected result and name the failing input in the message. The
 * tests share no state, so their order does not matter. Input that cannot be read as a version or
 * a size is expected to throw.
 */
#include "system/uexception.h"
#include "system/text/ustringtools.h"

#include <gtest/gtest.h>

using namespace pelvaro;

TEST(StringTools, Pad)
{
    struct Case { QString text; int len; bool left; QChar ch; QString expected; };
    // With left set the filler goes in front, otherwise behind. A text already longer than the
    // wanted length comes back whole, not cut.
    const Case cases[] = {
        {"7", 3, true, u'0', "007"},
        {"Information", 11, false, u' ', "Information"},
        {"Error", 11, false, u' ', "Error      "},
        {"toolongtext", 3, true, u' ', "toolongtext"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TStringTools::Pad(c.text, c.len, c.left, c.ch), c.expected) << c.text.toStdString();
}

TEST(StringTools, CompareVersion)
{
    struct Case { QString a, b; int expected; };
    const Case cases[] = {
        {"", "0.0.0.0", 0},
        {"1.10.0.0", "1.9.0.0", 1},
        {"1.9.0.0", "1.10.0.0", -1},
        {"1.2.3.4", "1.2.3.4", 0},
        // only the parts both texts have count
        {"1.2", "1.2.5", 0},
        {"1.2.5", "1.2", 0},
        {"1.2", "1.2.0.0", 0},
        {"1.2.3.4", "1.2.3", 0},
        {"1.2.3", "1.2.3.4", 0},
        {"1.3", "1.2.9", 1},
        {"1.2.9", "1.3", -1},
        {"2.0", "10.0", -1},
        {"1.2", "1.2.x", 0},  // a part beyond the shorter text is never read
    };
    for (const auto &c : cases)
        EXPECT_EQ(TStringTools::CompareVersion(c.a, c.b), c.expected) << c.a.toStdString() << " vs " << c.b.toStdString();
    // Here the second part, 3a, lies within both texts, so it is read and fails as a number,
    // unlike the x in the table.
    EXPECT_THROW(TStringTools::CompareVersion("1.3a", "1.2"), EConvertError);
}

TEST(StringTools, IsValidEmail)
{
    struct Case { QString text; bool valid; };
    // Blanks around the address are ignored, one inside it is an error. The domain needs at least
    // two non-empty parts, and the last one at least two letters.
    const Case cases[] = {
        {"max@example.de", true},
        {"max.muster@example.de", true},
        {"  max@example.de  ", true},
        {"max@de", false},                 // two parts
        {"max@example..de", false},        // empty part
        {"max@example.d", false},          // one-letter top level
        {"max@example.photo", true},       // long top-level domains are real
        {"max@example.museum", true},
        {"max@@example.de", false},
        {"a@b@example.de", false},
        {"<max@example.de", false},
        {"max@exa mple.de", false},
        {"max@ex_ample.de", true},
        {"max@example.d$", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TStringTools::IsValidEmail(c.text), c.valid) << c.text.toStdString();
}

TEST(StringTools, MatchesWildcardAndLastToken)
{
    // The star stands for exactly one character: 1* does not match 1XY, which has two after the 1.
    // Letter case is ignored.
    EXPECT_TRUE(TStringTools::MatchesWildcard("1*3", "1X3"));
    EXPECT_FALSE(TStringTools::MatchesWildcard("1*", "1XY"));
    EXPECT_TRUE(TStringTools::MatchesWildcard("abc", "ABC"));
    EXPECT_TRUE(TStringTools::MatchesWildcard("", ""));
    EXPECT_FALSE(TStringTools::MatchesWildcard("abd", "abc"));

    // One separator at the end is dropped before the last token is taken. With two of them, one
    // remains and the token behind it is empty.
    EXPECT_EQ(TStringTools::GetLastToken("a\\b\\", u'\\'), "b");
    EXPECT_EQ(TStringTools::GetLastToken("a\\b\\\\", u'\\'), "");
    EXPECT_EQ(TStringTools::GetLastToken("c:\\x\\bild.jpg", u'\\'), "bild.jpg");
    EXPECT_EQ(TStringTools::GetLastToken("", u'\\'), "");
}

TEST(StringTools, XorAndTrim)
{
    const QByteArray text("Geheim-123");
    // XOR with the same key undoes itself, so a second call gives the text back.
    const QByteArray x = TStringTools::XorText(text, 0x5A);
    EXPECT_NE(x, text);
    EXPECT_EQ(TStringTools::XorText(x, 0x5A), text);
    EXPECT_EQ(TStringTools::TrimLeadingChars("000042", u'0'), "42");
    // A blank and a minus sign in front go together with the zeros, so the sign is lost. A text
    // made up of zeros alone ends up empty.
    EXPECT_EQ(TStringTools::TrimLeadingChars(" -0042", u'0'), "42");
    EXPECT_EQ(TStringTools::TrimLeadingChars("0000", u'0'), "");
}

#include "system/platform/uscreenresolution.h"

namespace tst_stringtools {

TEST(ScreenResolution, ParseAndFit)
{
    // The x may be in either case, and an x at the end with nothing behind it is tolerated. A size
    // read from a text counts as fixed, which SetSize respects.
    for (const char *ok : {"1024x768", "1024X768", "1024x768x"}) {
        TScreenResolution r(QString::fromLatin1(ok));
        EXPECT_EQ(r.Width(), 1024) << ok;
        EXPECT_EQ(r.Height(), 768) << ok;
        EXPECT_TRUE(r.FixedFromText());
    }
    // beyond a screen's range: refused instead of wrapping round
    for (const char *bad : {"1024", "1024x768x600", "x768", "99999999999x1", "0x768", "-1024x768", "16385x768",
                            "1024x99999999999999999999"})
        EXPECT_THROW(TScreenResolution(QString::fromLatin1(bad)), Exception) << bad;
    EXPECT_EQ(TScreenResolution("800x600").GetAsString(), "800x600");
    const auto r = TScreenResolution::CreateSize(1024, 768);
    // Both sides must fit and equal sides count as fitting. Into 1280x720 the width would go, but
    // 768 is more than 720.
    EXPECT_TRUE(r.FitsInto(TScreenResolution::CreateSize(1280, 1024)));
    EXPECT_TRUE(r.FitsInto(TScreenResolution::CreateSize(1024, 768)));
    EXPECT_FALSE(r.FitsInto(TScreenResolution::CreateSize(1280, 720)));
}

// SetSize returns whether it took the pair. It says false both for a value fixed by a text and for
// a pair equal to the current one, and the value then stays as it was.
TEST(ScreenResolution, SetSizeKeepsAFixedOrEqualValue)
{
    struct Case { const char *name; TScreenResolution start; int w; int h; bool taken; QString after; };
    const Case cases[] = {
        {"empty takes the pair", TScreenResolution(), 1920, 1080, true, "1920x1080"},
        {"another pair is taken", TScreenResolution::CreateSize(1024, 768), 1366, 768, true, "1366x768"},
        {"the same pair", TScreenResolution::CreateSize(1024, 768), 1024, 768, false, "1024x768"},
        {"fixed by a text", TScreenResolution(QStringLiteral("1280x1024")), 1920, 1080, false, "1280x1024"},
    };
    // The loop variable is a copy because SetSize changes the object and the table is const.
    for (auto c : cases) {
        EXPECT_EQ(c.start.SetSize(c.w, c.h), c.taken) << c.name;
        EXPECT_EQ(c.start.GetAsString(), c.after) << c.name;
    }
    EXPECT_FALSE(TScreenResolution().IsAssigned());
    // One side other than 0 is enough to count as assigned.
    EXPECT_TRUE(TScreenResolution::CreateSize(0, 768).IsAssigned());
    EXPECT_TRUE(TScreenResolution::CreateSize(1024, 0).IsAssigned());
}

}  // namespace tst_stringtools
