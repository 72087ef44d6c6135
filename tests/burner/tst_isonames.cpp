/*
 * Checks with small tables how free file and folder names become the identifiers of a disc image:
 * upper-case names of up to 13 characters, 8.3 aliases and the wider Joliet names. TIsoNames is
 * called directly and gets what it needs as arguments; for aliases that includes a callback saying
 * which names are already taken. No state passes from one case to the next.
 */
#include "burner/image/uisonames.h"

#include <QSet>
#include <gtest/gtest.h>

namespace tst_isonames {

using namespace pelvaro;

TEST(IsoNames, DirectoryNamesAreCutToThirteenUpperCaseCharacters)
{
    const struct
    {
        const char16_t *name;
        const char *iso;
    } cases[] = {
        {u"Sommerurlaub 2008 Bilder", "SOMMERURLAUB_"},
        {u"123456", "123456"},
        {u"Müller & Co", "M_LLER_&_CO"},
        {u"x{y}~z", "X_Y__Z"},
        {u"a|b", "A_B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TIsoNames::DirectoryName(QString::fromUtf16(c.name)), QString::fromLatin1(c.iso))
            << QString::fromUtf16(c.name).toStdString();
}

TEST(IsoNames, ShortAliasesFollowTheEightDotThreeRules)
{
    // A tail marks a name that was cut or is already taken; dropping a blank alone gives none, so
    // "my file.txt" is plain MYFILE.TXT. Once ~1 to ~9 are used the number grows to two digits:
    // MANY~10 still fits into eight characters.
    const struct
    {
        const char16_t *name;
        const char *taken; // comma-separated names already in the directory
        const char *alias;
    } cases[] = {
        {u"img_0001.jpg", "", "IMG_0001.JPG"},
        {u"README.", "", "README."},
        {u"IMG_0001.JPG", "IMG_0001.JPG", "IMG_00~1.JPG"},
        {u"Urlaubsfoto Nummer 1.jpeg", "", "URLAUB~1.JPE"},
        {u"Urlaubsfoto Nummer 2.jpeg", "URLAUB~1.JPE", "URLAUB~2.JPE"},
        {u"a+b.jpg", "", "A_B.JPG"},
        {u"a_b.jpg", "A_B.JPG", "A_B~1.JPG"},
        {u"my file.txt", "", "MYFILE.TXT"},
        {u"Müller.tiff", "", "M_LLER~1.TIF"},
        {u".hidden", "", "_~1.HID"},
        {u"x.tar.gz", "", "XTAR.GZ"},
        {u"many.jpg", "MANY.JPG,MANY~1.JPG,MANY~2.JPG,MANY~3.JPG,MANY~4.JPG,MANY~5.JPG,MANY~6.JPG,MANY~7.JPG,"
                      "MANY~8.JPG,MANY~9.JPG",
         "MANY~10.JPG"},
    };
    for (const auto &c : cases) {
        const QSet<QString> taken = [&] {
            QSet<QString> s;
            for (const QString &t : QString::fromLatin1(c.taken).split(u',', Qt::SkipEmptyParts))
                s.insert(t);
            return s;
        }();
        const QString alias =
            TIsoNames::ShortAlias(QString::fromUtf16(c.name), [&](const QString &n) { return taken.contains(n); });
        EXPECT_EQ(alias, QString::fromLatin1(c.alias)) << QString::fromUtf16(c.name).toStdString();
        // Eight characters, the dot and three for the extension.
        EXPECT_LE(alias.size(), 12);
    }
}

TEST(IsoNames, TailsKeepIdentifiersWithinThirteenCharacters)
{
    // The tail takes its room from the end of the name: 13 characters less "~12" leave the ten of
    // SOMMERURLA.
    EXPECT_EQ(TIsoNames::WithTail(QStringLiteral("SOMMERURLAUB_"), 1, false), QStringLiteral("SOMMERURLAU~1"));
    EXPECT_EQ(TIsoNames::WithTail(QStringLiteral("SOMMERURLAUB_"), 12, false), QStringLiteral("SOMMERURLA~12"));
    // With true the extension stays whole and the part before the dot gives way.
    EXPECT_EQ(TIsoNames::WithTail(QStringLiteral("IMG_00012.JPG"), 1, true), QStringLiteral("IMG_000~1.JPG"));
    EXPECT_EQ(TIsoNames::WithTail(QStringLiteral("A.JPG"), 2, true), QStringLiteral("A~2.JPG"));
}

TEST(IsoNames, JolietReplacesForbiddenCharactersAndKeepsTheRest)
{
    // The emoji is two UTF-16 units but must give a single underscore.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a*b/c:d;e?f\\g.jpg"), QStringLiteral("a_b_c_d_e_f_g.jpg")},
        {QStringLiteral("tab\there\x01.jpg"), QStringLiteral("tab_here_.jpg")},
        {QString::fromUtf16(u"Grüße €.jpg"), QString::fromUtf16(u"Grüße €.jpg")},
        {QString::fromUtf16(u"smile\U0001F600.jpg"), QStringLiteral("smile_.jpg")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TIsoNames::JolietSafe(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(TIsoNames::FromUcs2BE(TIsoNames::ToUcs2BE(c.out).constData(), int(c.out.size() * 2)), c.out);
    }
    // The length is given because the first byte is zero and would end the literal at once.
    EXPECT_EQ(TIsoNames::ToUcs2BE(QString::fromUtf16(u"A€")), QByteArray("\x00\x41\x20\xac", 4));
}

}  // namespace tst_isonames
