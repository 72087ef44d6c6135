// The lab URL builder.

#include "business/settings/uurlbuilder.h"

#include <gtest/gtest.h>

namespace tst_settingsurl {

using namespace pelvaro;

namespace {
// The last number, 42, is the one that appears as hnr=0042 in the expected URLs; znr can be set to
// try other lengths.
TUrlIdentity identity(int znr = 7)
{
    return {QStringLiteral("2.1.0.5"), QStringLiteral("pelvaro demo"), znr, 42};
}
} // namespace

TEST(UrlBuilder, Builds)
{
    // The bits choose the identity parameters: 1 version, 2 dist, 4 znr, 8 hnr. The extras follow
    // them.
    struct Case { QString host, url; std::uint8_t bits; QStringList extra; QString expected; };
    const Case cases[] = {
        {"srv", "/x.php", 1 | 8, {}, "http://srv/x.php?version=2.1.0.5&hnr=0042"},
        {"srv", "https://lab.example/x.php", 8, {}, "https://lab.example/x.php?hnr=0042"},
        {"srv", "http://lab/x.php?a=1", 4, {}, "http://lab/x.php?a=1&znr=0007"},
        {"srv", "HTTP://lab/x.php", 0, {}, "http://srvHTTP://lab/x.php"},
        {"", "/x.php", 2, {}, "/x.php?dist=pelvaro+demo"},
        {"srv", "/x.php", 0, {"text=a b&c", "a=b=c", "noequals"}, "http://srv/x.php?text=a+b%26c&a=b%3Dc&=noequals"},
        {"srv", "/x.php", 0, {"mail=a.b@c.de", "v=ä/?#*'()$!"}, "http://srv/x.php?mail=a.b@c.de&v=%E4%2F%3F%23*'()$!"},
        // values travel as code page 1252 bytes; what it lacks becomes "?"
        {"srv", "/x.php", 0, {"v=€ß Ω"}, "http://srv/x.php?v=%80%DF+%3F"},
    };
    for (const Case &c : cases) {
        TApplicationUrlBuilder b(identity());
        b.Build(c.host, c.url, c.bits, c.extra);
        EXPECT_EQ(b.Url(), c.expected) << c.expected.toStdString();
    }
}

TEST(UrlBuilder, NumbersHaveAtLeastFourDigits)
{
    EXPECT_EQ(TApplicationUrlBuilder::FormatNumber(7), QStringLiteral("0007"));
    EXPECT_EQ(TApplicationUrlBuilder::FormatNumber(12345), QStringLiteral("12345"));
    EXPECT_EQ(TApplicationUrlBuilder::FormatNumber(0), QStringLiteral("0000"));
    TApplicationUrlBuilder b(identity(12345));
    // The order in which the bits are combined does not matter: the parameters come out as
    // version, dist, znr, hnr.
    b.Build(QString(), QStringLiteral("http://lab/x"), 4 | 2 | 8 | 1);
    EXPECT_EQ(b.Url(), QStringLiteral("http://lab/x?version=2.1.0.5&dist=pelvaro+demo&znr=12345&hnr=0042"));
}

}  // namespace tst_settingsurl
