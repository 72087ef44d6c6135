/*
 * Checks the lists of custom colours and recent fonts that several combo boxes share, and how they
 * outlive the program in a registry file. Instance gives the repository with the stored values, a
 * choice in one registered box reaches the others, and ReleaseInstance writes the list back. The
 * file is named by an environment variable, which has to be set before the repository is created.
 * Tests that release a repository themselves unregister their boxes first. The last two tests run
 * this executable a second time to cover a program that ends without a release.
 */
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/ucomboboxfontrepository.h"
#include "system/uregistry.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tst_comboboxrepositories {

using namespace pelvaro;

// The entries are numbered values under these keys: Color0, Color1 and so on here, Font0, Font1
// and so on for the fonts.
const QString kColors = QStringLiteral("SOFTWARE\\Tessavo\\Marnivo\\CustomColors");
const QString kFonts = QStringLiteral("SOFTWARE\\Tessavo\\Marnivo\\MRUFonts");

// A registry file of its own and fresh repositories for each test; ending the
// test ends the repositories as the plug-in's unload does.
class ComboboxRepositories : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("registry.ini"));
        qputenv("PELVARO_REGISTRY_FILE", m_file.toUtf8());
        // Drops repositories left from earlier, so that the next Instance call starts from this
        // test's file.
        TComboboxColorRepository::ReleaseInstance();
        TComboboxFontRepository::ReleaseInstance();
    }
    void TearDown() override
    {
        // Released while the variable still names the test's file and the folder still exists, so
        // a late write cannot go elsewhere. The message handler is cleared because it may refer to
        // locals of a test that has ended.
        TComboboxColorRepository::ReleaseInstance();
        TComboboxFontRepository::ReleaseInstance();
        SetMessageDlgHandler(nullptr);
        qunsetenv("PELVARO_REGISTRY_FILE");
    }
    // Name -> value of every value under the key.
    QMap<QString, QString> values(const QString &key) const
    {
        // Opens the file anew, so it shows what was really written. A missing key and a key
        // without values both give an empty map.
        TRegistry reg(m_file);
        QMap<QString, QString> out;
        if (reg.OpenKeyReadOnly(key))
            for (const QString &n : reg.GetValueNames())
                out.insert(n, reg.ReadString(n));
        return out;
    }
    void write(const QString &key, const QList<QPair<QString, QString>> &pairs)
    {
        TRegistry reg(m_file);
        // In a helper an ASSERT leaves only the helper; the calling test records the failure and
        // runs on.
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto &p : pairs)
            reg.WriteString(p.first, p.second);
    }
    QTemporaryDir m_dir;
    QString m_file;
};

// Given to the font boxes explicitly, so the results do not depend on the fonts installed.
const QStringList kFamilies{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                            QStringLiteral("Delta"), QStringLiteral("Epsilon")};

TEST(ColorStrings, ClassLibraryNamesElseEightHexDigits)
{
    const struct { TColor color; const char *text; } cases[] = {
        {0x000000, "clBlack"}, {0x0000FF, "clRed"}, {0xF0CAA6, "clSkyBlue"},
        {0x00804020, "$00804020"}, {0x0000AB12, "$0000AB12"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ColorToString(c.color), QString::fromLatin1(c.text));
        // Starts with a value that is none of the expected colours, so a conversion that leaves it
        // untouched cannot pass.
        TColor back = -1;
        ASSERT_TRUE(TryStringToColor(QString::fromLatin1(c.text), back)) << c.text;
        EXPECT_EQ(back, c.color) << c.text;
    }
}

TEST_F(ComboboxRepositories, LimitedBoxShowsStandardColoursThenSharedCustomColours)
{
    write(kColors, {{QStringLiteral("Color0"), QStringLiteral("$00123456")}, {QStringLiteral("Color1"), QStringLiteral("clRed")}});
    TColorComboBox box;
    TComboboxColorRepository::Instance().RegisterComboBox(&box, true, false);
    const QList<TColor> colors = box.Colors();
    // Sixteen standard colours at 0 to 15 and one custom colour at 16. The stored clRed is already
    // among the standard ones and adds nothing.
    ASSERT_EQ(colors.size(), 17) << "clRed is a standard colour and is not listed twice";
    EXPECT_EQ(colors.at(0), 0x000000);
    EXPECT_EQ(colors.at(15), 0xFFFFFF);
    EXPECT_EQ(colors.at(16), 0x123456);
    EXPECT_TRUE(box.IsCustomColor(16));
    EXPECT_FALSE(box.IsCustomColor(9));
    // Registering also attaches the repository's action for clearing the colours to the box.
    EXPECT_TRUE(box.actions().contains(TComboboxColorRepository::Instance().ClearAction()));
    EXPECT_EQ(TComboboxColorRepository::Instance().ClearAction()->text(), QStringLiteral("benutzerdefinierte Farben löschen"));
}

TEST_F(ComboboxRepositories, CustomColourReachesOtherBoxesAndSurvivesRestart)
{
    TColorComboBox toolbox, border, background;
    background.AddCustomColor(0x010203); // the background dialog's own colour
    auto &repo = TComboboxColorRepository::Instance();
    repo.RegisterComboBox(&toolbox, true, false);
    repo.RegisterComboBox(&border, true, false);
    // This box is registered with the two flags the other way round. It receives shared colours,
    // but its own 0x010203 stays out of the shared list: only one colour is in the file below.
    repo.RegisterComboBox(&background, false, true);

    toolbox.ChooseCustomColor(0x00804020);
    EXPECT_EQ(toolbox.Selected(), 0x00804020);
    EXPECT_TRUE(border.CustomColors().contains(0x00804020));
    // The box's own colour keeps its place and the shared one follows it.
    EXPECT_EQ(background.CustomColors(), (QList<TColor>{0x010203, 0x00804020}));
    EXPECT_TRUE(values(kColors).isEmpty()) << "written only when the plug-in ends";

    repo.UnregisterComboBox(&toolbox);
    repo.UnregisterComboBox(&border);
    repo.UnregisterComboBox(&background);
    TComboboxColorRepository::ReleaseInstance();
    EXPECT_EQ(values(kColors), (QMap<QString, QString>{{QStringLiteral("Color0"), QStringLiteral("$00804020")}}));

    TColorComboBox later;
    // This Instance call creates a new repository, which can know the colour only from the file.
    TComboboxColorRepository::Instance().RegisterComboBox(&later, true, false);
    EXPECT_EQ(later.CustomColors(), QList<TColor>{0x00804020});
    TComboboxColorRepository::Instance().UnregisterComboBox(&later);
}

TEST_F(ComboboxRepositories, ClearingCustomColoursAsksAndKeepsOwnColours)
{
    write(kColors, {{QStringLiteral("Color0"), QStringLiteral("$00804020")}});
    QStringList asked;
    // Captured by reference, so setting it to mrYes later changes the handler's reply without
    // installing a new one.
    int answer = mrNo;
    SetMessageDlgHandler([&](const QString &text, TMsgDlgType, TMsgDlgButtons buttons) {
        asked << text;
        EXPECT_EQ(buttons, TMsgDlgButtons(mbYes | mbNo));
        return answer;
    });
    TColorComboBox toolbox, background;
    background.AddCustomColor(0x010203);
    auto &repo = TComboboxColorRepository::Instance();
    repo.RegisterComboBox(&toolbox, true, false);
    repo.RegisterComboBox(&background, false, true);

    repo.ClearAction()->trigger();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Wollen Sie wirklich alle benutzerdefinierten Farben löschen?")});
    EXPECT_EQ(toolbox.CustomColors(), QList<TColor>{0x00804020}) << "No keeps them";

    answer = mrYes;
    repo.ClearAction()->trigger();
    EXPECT_TRUE(toolbox.CustomColors().isEmpty());
    // Clearing takes the shared colour out of both boxes but leaves the one the background box
    // added for itself.
    EXPECT_EQ(background.CustomColors(), QList<TColor>{0x010203});
    repo.UnregisterComboBox(&toolbox);
    repo.UnregisterComboBox(&background);
    TComboboxColorRepository::ReleaseInstance();
    // The old Color0 has to be removed from the file; if the release merely skipped an empty list,
    // the colour would return.
    EXPECT_TRUE(values(kColors).isEmpty()) << "no custom colours come back after a restart";
    EXPECT_TRUE(TComboboxColorRepository::Instance().CustomColors().isEmpty());
}

TEST_F(ComboboxRepositories, ValuesReadInIndexOrderAndRewrittenWhole)
{
    QList<QPair<QString, QString>> pairs;
    // Twelve entries reach Color10 and Color11, which sort before Color2 as text. Reading in name
    // order would therefore fail the comparison below.
    for (int i = 0; i < 12; ++i)
        pairs << qMakePair(QStringLiteral("Color%1").arg(i), ColorToString(0x100 + i));
    pairs << qMakePair(QStringLiteral("Color12"), QString()); // empty values are dropped
    write(kColors, pairs);
    const QStringList read = TComboboxColorRepository::Instance().CustomColors();
    ASSERT_EQ(read.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(read.at(i), ColorToString(0x100 + i)) << i;

    TColorComboBox box;
    TComboboxColorRepository::Instance().RegisterComboBox(&box, true, false);
    // The new colour is added at the end, as number 12. It takes the name of the empty value that
    // was dropped on reading, which makes 13 values in all.
    box.ChooseCustomColor(0x00ABCDEF);
    TComboboxColorRepository::Instance().UnregisterComboBox(&box);
    TComboboxColorRepository::ReleaseInstance();
    const auto written = values(kColors);
    ASSERT_EQ(written.size(), 13);
    EXPECT_EQ(written.value(QStringLiteral("Color2")), ColorToString(0x102));
    EXPECT_EQ(written.value(QStringLiteral("Color12")), QStringLiteral("$00ABCDEF"));
}

TEST_F(ComboboxRepositories, UnwritableRegistryKeepsColoursUntilTheEnd)
{
    // A registry file in a folder that does not exist cannot be written.
    const QString missing = m_dir.filePath(QStringLiteral("gone/registry.ini"));
    // Replaces the path from SetUp. This works because the repository is created only by the
    // Instance call below.
    qputenv("PELVARO_REGISTRY_FILE", missing.toUtf8());
    TColorComboBox box, other;
    auto &repo = TComboboxColorRepository::Instance();
    repo.RegisterComboBox(&box, true, false);
    repo.RegisterComboBox(&other, true, false);
    box.ChooseCustomColor(0x00112233);
    EXPECT_EQ(other.CustomColors(), QList<TColor>{0x00112233});
    repo.UnregisterComboBox(&box);
    repo.UnregisterComboBox(&other);
    // The write fails here, and that must not surface as an exception while the program is
    // shutting down. The missing folder is not created either.
    EXPECT_NO_THROW(TComboboxColorRepository::ReleaseInstance());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ComboboxRepositories, RecentFontsSharedAndSurviveRestart)
{
    TFontComboBox toolbox(nullptr, kFamilies), border(nullptr, kFamilies);
    auto &repo = TComboboxFontRepository::Instance();
    repo.RegisterComboBox(&toolbox);
    repo.RegisterComboBox(&border);
    toolbox.AddMru(QStringLiteral("Beta"));
    toolbox.AddMru(QStringLiteral("Delta"));
    // MruFonts lists the oldest first, while the box shows the newest in its top row, so the two
    // orders are reversed.
    EXPECT_EQ(border.MruFonts(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Delta")}));
    EXPECT_EQ(border.itemText(0), QStringLiteral("Delta")) << "the newest on top";
    border.AddMru(QStringLiteral("Beta"));
    // Using Beta again moves it to the newest place instead of adding it twice: Beta, Delta
    // becomes Delta, Beta.
    EXPECT_EQ(toolbox.MruFonts(), (QStringList{QStringLiteral("Delta"), QStringLiteral("Beta")}));
    repo.UnregisterComboBox(&toolbox);
    repo.UnregisterComboBox(&border);
    TComboboxFontRepository::ReleaseInstance();

    TFontComboBox later(nullptr, kFamilies);
    TComboboxFontRepository::Instance().RegisterComboBox(&later);
    EXPECT_EQ(later.MruFonts(), (QStringList{QStringLiteral("Delta"), QStringLiteral("Beta")}));
    TComboboxFontRepository::Instance().UnregisterComboBox(&later);
}

TEST_F(ComboboxRepositories, ShorterFontListLeavesNoOlderValues)
{
    QList<QPair<QString, QString>> pairs;
    for (int i = 0; i < 8; ++i)
        pairs << qMakePair(QStringLiteral("Font%1").arg(i), QStringLiteral("Old%1").arg(i));
    write(kFonts, pairs);
    TFontComboBox box(nullptr, kFamilies);
    // Set before registering, because that fills the list: of the eight stored names only Old0 to
    // Old2 are taken.
    box.SetMruMax(3);
    TComboboxFontRepository::Instance().RegisterComboBox(&box);
    EXPECT_EQ(box.MruFonts(), (QStringList{QStringLiteral("Old0"), QStringLiteral("Old1"), QStringLiteral("Old2")}));
    box.AddMru(QStringLiteral("Alpha"));
    // The list is full at three, so Alpha pushes out the oldest entry, Old0.
    EXPECT_EQ(box.MruFonts(), (QStringList{QStringLiteral("Old1"), QStringLiteral("Old2"), QStringLiteral("Alpha")}));
    TComboboxFontRepository::Instance().UnregisterComboBox(&box);
    TComboboxFontRepository::ReleaseInstance();
    const auto written = values(kFonts);
    // Font3 to Font7 must be gone as well; if they stayed in the file, a box with a larger limit
    // could pick them up again.
    EXPECT_EQ(written.keys(), (QStringList{QStringLiteral("Font0"), QStringLiteral("Font1"), QStringLiteral("Font2")}));
    EXPECT_EQ(written.value(QStringLiteral("Font2")), QStringLiteral("Alpha"));
}

// Run by the next test in a process of its own: a custom colour chosen and the
// program ended without releasing the repository.
TEST(ComboboxRepositoriesAtExit, DISABLED_ChooseAndQuit)
{
    TColorComboBox box;
    TComboboxColorRepository::Instance().RegisterComboBox(&box, true, false);
    box.ChooseCustomColor(0x00445566);
    // The box is unregistered but the repository is not released, so the list can only be written
    // while the process ends.
    TComboboxColorRepository::Instance().UnregisterComboBox(&box);
}

TEST(ComboboxRepositoriesAtExit, ListWrittenWhenTheProgramEnds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.ini"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child process only; the variables of the running test stay as they are.
    env.insert(QStringLiteral("PELVARO_REGISTRY_FILE"), file);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // Starts this same test program. A DISABLED_ test is skipped without the first flag, and the
    // filter limits the run to that one test.
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=ComboboxRepositoriesAtExit.DISABLED_ChooseAndQuit")});
    // -1 waits without a time limit. A child that cannot be started gives false and ends the test
    // here.
    ASSERT_TRUE(p.waitForFinished(-1));
    // A crash while the child is shutting down, when the list is written, would show up here.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kColors));
    // The real proof: gtest may also return 0 when a filter matches no test, so the exit code
    // alone would not reveal that the child did nothing.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Color0")), QStringLiteral("$00445566"));
}

}  // namespace tst_comboboxrepositories
