// An autosave's record of the customer's pictures, and whether the medium in
// use holds them: by relative path below the drive that held them and by size.
#include "business/workdir/uautosavepictures.h"
#include "support/testsupport.h"
#include "system/platform/udrivemap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

// Builds a scratch tree with a customer's card, a USB folder, a program folder and one part's
// autosave, and maps two drive letters onto the first two. The drive map is shared by the process,
// so it has to be set and reset around each test.
struct AutosavePicturesTest : ::testing::Test
{
    void SetUp() override
    {
        card = dir.file(QStringLiteral("media/karte"));
        // The two pictures differ in size, 1200 and 3400 bytes, so a mixed-up pair shows in the
        // size checks.
        dir.write(QStringLiteral("media/karte/DCIM/100/IMG_0001.JPG"), QByteArray(1200, 'a'));
        dir.write(QStringLiteral("media/karte/DCIM/100/IMG_0002.JPG"), QByteArray(3400, 'b'));
        // As large as IMG_0001.JPG and with the same bytes, but below the work folder. It must
        // stay out of the record because of where it lies, not because of its content.
        dir.write(QStringLiteral("work/plugins/fb/temp/FBU/FBUI_00000.jpg"), QByteArray(1200, 'a'));
        dir.write(QStringLiteral("program/plugins/fb/vorlagen/hintergrund.jpg"), QByteArray(99, 'h'));
        dir.write(QStringLiteral("work/plugins/fb/temp/FBU/autosave/config.zip"), "zip");
        autosave = dir.file(QStringLiteral("work/plugins/fb/temp/FBU/autosave"));
        temp = dir.file(QStringLiteral("work/plugins/fb/temp"));
        // Reader E holds the customer's card; the other readers what each case puts there.
        TDriveMap::SetSource([this] {
            // The paths are put together when the source is called, and the lambda reads them
            // through the fixture. The USB folder need not exist at that time; SetUp itself does
            // not create it.
            return std::vector<TDriveMapping>{{QChar(u'E'), card, TDriveKind::Card, QString()},
                                              {QChar(u'F'), dir.file(QStringLiteral("media/usb")), TDriveKind::Usb,
                                               QString()}};
        });
    }
    // The source holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { TDriveMap::SetSource(nullptr); }

    QStringList originals() const
    {
        // Seven entries of which two may reach the record: the third repeats the first,
        // IMG_9999.JPG does not exist, the next two lie below the excluded folders, and the last
        // is an empty path.
        return {card + QStringLiteral("/DCIM/100/IMG_0001.JPG"), card + QStringLiteral("/DCIM/100/IMG_0002.JPG"),
                card + QStringLiteral("/DCIM/100/IMG_0001.JPG"), // used twice
                card + QStringLiteral("/DCIM/100/IMG_9999.JPG"), // gone meanwhile
                dir.file(QStringLiteral("program/plugins/fb/vorlagen/hintergrund.jpg")),
                dir.file(QStringLiteral("work/plugins/fb/temp/FBU/FBUI_00000.jpg")), QString()};
    }
    QStringList excluded() const
    {
        // Folder prefixes with a closing slash, one for the program's own pictures and one for the
        // working copies.
        return {dir.file(QStringLiteral("program/plugins/fb/")), dir.file(QStringLiteral("work/plugins/fb/"))};
    }

    ScratchDir dir;
    QString card, autosave, temp;
};

TEST_F(AutosavePicturesTest, TheRecordNamesEachOfTheCustomersPicturesOnceWithItsSize)
{
    AutosavePictures::Write(autosave, originals(), excluded());
    std::vector<AutosavePictures::TPicture> pictures;
    ASSERT_TRUE(AutosavePictures::Read(autosave, pictures));
    // Seven paths went in; the repeat, the missing file, the two excluded ones and the empty path
    // are gone, and the order of first use is kept.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].path, card + QStringLiteral("/DCIM/100/IMG_0001.JPG"));
    EXPECT_EQ(pictures[0].size, 1200);
    EXPECT_EQ(pictures[1].path, card + QStringLiteral("/DCIM/100/IMG_0002.JPG"));
    EXPECT_EQ(pictures[1].size, 3400);
    // The search starts one level above the part's folder: from "temp" it finds
    // "temp/FBU/autosave".
    EXPECT_EQ(AutosavePictures::ProjectAutosaves(temp), QStringList{autosave});
}

TEST_F(AutosavePicturesTest, OnlyTheMediumThatHoldsThePicturesIsTheCustomers)
{
    // The record is written once, from the card in reader E, and then held against a different
    // medium in each case.
    AutosavePictures::Write(autosave, originals(), excluded());
    const QString usb = dir.file(QStringLiteral("media/usb"));
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        QString medium;
        bool holds;
    } cases[] = {
        {"the same card", [] {}, card, true},
        {"the same card in another reader",
         [&] {
             // The bytes differ from the card's on purpose. With the relative path and the size
             // equal, the medium still counts as the same, so content is not compared.
             dir.write(QStringLiteral("media/usb/DCIM/100/IMG_0001.JPG"), QByteArray(1200, 'x'));
             dir.write(QStringLiteral("media/usb/DCIM/100/IMG_0002.JPG"), QByteArray(3400, 'y'));
         },
         usb, true},
        {"another camera's card with the same names",
         [&] { dir.write(QStringLiteral("media/usb/DCIM/100/IMG_0002.JPG"), QByteArray(3401, 'y')); }, usb, false},
        {"a card without one of them", [&] { QFile::remove(usb + QStringLiteral("/DCIM/100/IMG_0002.JPG")); }, usb,
         false},
        {"no medium", [] {}, QString(), false},
        {"a medium that is not there", [] {}, dir.file(QStringLiteral("media/leer")), false},
    };
    // The cases build on each other and must keep their order: the third changes one size from
    // 3400 to 3401 in the folder the second filled, and the fourth removes that file while
    // IMG_0001.JPG stays.
    for (const auto &c : cases) {
        c.arrange();
        QString why;
        EXPECT_EQ(AutosavePictures::MediumHolds(temp, c.medium, &why), c.holds) << c.name << ": " << why.toStdString();
        // The reason is filled exactly when the answer is no, so a caller can show it without a
        // further check.
        EXPECT_EQ(why.isEmpty(), c.holds) << c.name;
    }
}

TEST_F(AutosavePicturesTest, AnAutosaveWithoutAVouchingRecordIsNoOnesDesign)
{
    // The card itself is present and complete in these cases; the answer depends on the record
    // alone.
    const struct
    {
        const char *name;
        QByteArray record; // empty: none
    } cases[] = {
        {"no record", QByteArray()},
        {"a record without a medium's picture",
         "99\t" + dir.file(QStringLiteral("program/plugins/fb/vorlagen/hintergrund.jpg")).toUtf8() + "\n"},
        {"an empty record", "\n"},
        {"a damaged record", "zwölf\t" + card.toUtf8() + "/DCIM/100/IMG_0001.JPG\n"},
    };
    for (const auto &c : cases) {
        // Removes the previous case's record, which would otherwise still be there for a case that
        // writes none.
        QFile::remove(autosave + u'/' + AutosavePictures::RecordName());
        // An empty array means that no file is written. The case of an empty record therefore
        // holds a single line break, so that its file does exist.
        if (!c.record.isEmpty())
            dir.write(QStringLiteral("work/plugins/fb/temp/FBU/autosave/") + AutosavePictures::RecordName(), c.record);
        EXPECT_FALSE(AutosavePictures::MediumHolds(temp, card)) << c.name;
    }
    // A second part's autosave without a record spoils the first part's.
    AutosavePictures::Write(autosave, originals(), excluded());
    // Write has replaced the damaged record of the last case, so the same autosave vouches again.
    EXPECT_TRUE(AutosavePictures::MediumHolds(temp, card));
    // The archive alone, without a record beside it, is enough for this folder to count as an
    // autosave. One part that cannot vouch turns the answer for the whole temp folder to no.
    dir.write(QStringLiteral("work/plugins/fb/temp/INNEN/autosave/config.zip"), "zip");
    EXPECT_FALSE(AutosavePictures::MediumHolds(temp, card));
}

// A design recovered with the card in another reader goes on: the record
// follows the pictures to that reader, and the next autosave keeps them
// though the pages still name the first reader, whatever lies there now.
TEST_F(AutosavePicturesTest, TheRecordFollowsThePicturesToTheMediumOfTheRecovery)
{
    // Reader F's folder. The drive map from SetUp already names it, so the files written below
    // become a medium without further setup.
    const QString usb = dir.file(QStringLiteral("media/usb"));
    AutosavePictures::Write(autosave, originals(), excluded());
    // The same card in reader F; reader E empty, or holding another camera's
    // card with the same names.
    dir.write(QStringLiteral("media/usb/DCIM/100/IMG_0001.JPG"), QByteArray(1200, 'a'));
    dir.write(QStringLiteral("media/usb/DCIM/100/IMG_0002.JPG"), QByteArray(3400, 'b'));
    // Reader E has to be empty before the move of the record, so that the pictures can be found in
    // F alone.
    ASSERT_TRUE(QDir(card).removeRecursively());
    // Two is the number of pictures in the record, both found on the new medium with their sizes.
    EXPECT_EQ(AutosavePictures::Relocate(temp, usb), 2);
    std::vector<AutosavePictures::TPicture> vouched;
    // What is read back here is handed to the later autosaves as the pictures already vouched for.
    ASSERT_TRUE(AutosavePictures::Read(autosave, vouched));
    ASSERT_EQ(vouched.size(), 2u);
    EXPECT_EQ(vouched[0].path, usb + QStringLiteral("/DCIM/100/IMG_0001.JPG"));
    EXPECT_EQ(vouched[1].path, usb + QStringLiteral("/DCIM/100/IMG_0002.JPG"));

    // The cases add up: the second leaves its foreign files in reader E, so in the third E holds
    // the wrong card while F is gone.
    const struct
    {
        const char *name;
        std::function<void()> arrange;
    } cases[] = {
        {"the first reader empty", [] {}},
        {"another card in the first reader",
         [&] {
             dir.write(QStringLiteral("media/karte/DCIM/100/IMG_0001.JPG"), QByteArray(99, 'x'));
             dir.write(QStringLiteral("media/karte/DCIM/100/IMG_0002.JPG"), QByteArray(98, 'y'));
         }},
        {"the card taken out since", [&] { ASSERT_TRUE(QDir(usb).removeRecursively()); }},
    };
    for (const auto &c : cases) {
        c.arrange();
        // The next autosave: its pages name the pictures in reader E.
        AutosavePictures::Write(autosave, originals(), excluded(), vouched);
        std::vector<AutosavePictures::TPicture> pictures;
        ASSERT_TRUE(AutosavePictures::Read(autosave, pictures)) << c.name;
        ASSERT_EQ(pictures.size(), 2u) << c.name;
        // The vouched entry wins over what the page's path leads to. In the second case E holds
        // files of 99 and 98 bytes under the same names, yet the record keeps F's paths with 1200
        // and 3400; in the third it keeps them though F no longer has the files.
        EXPECT_EQ(pictures[0].path, vouched[0].path) << c.name;
        EXPECT_EQ(pictures[0].size, 1200) << c.name;
        EXPECT_EQ(pictures[1].path, vouched[1].path) << c.name;
        EXPECT_EQ(pictures[1].size, 3400) << c.name;
    }
    // The card, in either reader, is the customer's; the other card is not.
    dir.write(QStringLiteral("media/usb/DCIM/100/IMG_0001.JPG"), QByteArray(1200, 'a'));
    // Puts back what the last case removed from reader F.
    dir.write(QStringLiteral("media/usb/DCIM/100/IMG_0002.JPG"), QByteArray(3400, 'b'));
    EXPECT_TRUE(AutosavePictures::MediumHolds(temp, usb));
    // Reader E still holds the 99 and 98 byte files from the second case, so the names match and
    // the sizes do not.
    EXPECT_FALSE(AutosavePictures::MediumHolds(temp, card));
}

} // namespace
} // namespace pelvaro::test
