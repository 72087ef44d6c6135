// The plug-in's settings root over a station's files: its entry in the dealer's
// settings and working directory, job numbers, folders, resize mode, the last
// error and the input block.

#include "pluginenginesupport.h"

#include "plugin/common/model/upluginkatalogsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace tst_pluginapplicationsettings {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// The class name given here ends up in the messages of methods the root does not support, as
// HelpPagesAndAbstractCodes checks. The friendship opens the non-public members to
// TApplicationSettings, which creates the instance.
class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;

public:
    QString ClassName() const override { return QStringLiteral("TTestApplicationSettings"); }
};

// The station and its files must be in place first, because creation reads the plug-in's
// description file and throws without it. The reference is valid until
// TApplicationSettings::FreeInstance.
TestRoot &CreateRoot()
{
    return TApplicationSettings::CreateInstance<TestRoot>();
}

} // namespace

TEST(PluginApplicationSettings, FirstUseAddsOneEntryBelowTheStationsWorkingDirectory)
{
    PluginTestStation station;
    station.putDemo();
    TestRoot &root = CreateRoot();
    EXPECT_EQ(&TPluginApplicationSettings::Instance(), &root);
    EXPECT_EQ(root.PluginSettings().Id, QStringLiteral("kalender"));

    // Created at start, saved at once with the placeholder kept.
    TPluginConcreteUserSettings *entry = root.GetPluginUserSettings();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->WorkingDirectory.Text(), QStringLiteral("%homedir%/work/plugins/kalender/"));
    EXPECT_EQ(root.GetPluginUserSettings(), entry);
    EXPECT_EQ(root.GetUserSettings().Plugins.Count(), 1);
    // Read back from the archive without any save call in between, so the entry found here was
    // written by the creation itself. A count of 1 also rules out a second entry with the same
    // folder.
    const QByteArray stored = station.stored(QStringLiteral("user"));
    EXPECT_EQ(stored.count("%homedir%/work/plugins/kalender/"), 1) << stored.constData();

    // The placeholder is resolved only in the paths handed out: %homedir% becomes station.home(),
    // and the folder names are appended to the result.
    const QString work = station.home() + QStringLiteral("/work/plugins/kalender/");
    EXPECT_EQ(root.GetTempDirectory(), work + QStringLiteral("temp/"));
    EXPECT_EQ(root.GetSaveDirectory(), work + QStringLiteral("save/"));
    EXPECT_EQ(root.GetUserTemplateDirectory(), work + QStringLiteral("vorlagen.usr/"));
    EXPECT_EQ(root.GetProjectTemplateDirectory(), work + QStringLiteral("vorlagen.prj/"));
    // The autosave and undo folders come without a closing slash, unlike the four above, so a
    // caller that appends a file name has to add one.
    EXPECT_EQ(root.GetAutosaveDirectory(), work + QStringLiteral("temp/autosave"));
    EXPECT_EQ(root.GetUndoDirectory(), work + QStringLiteral("temp/undo"));
    EXPECT_EQ(root.GetSkinDirectory(), station.pluginDir() + QStringLiteral("skin"));
    EXPECT_EQ(root.GetTemplateDirectory(), station.pluginDir() + QStringLiteral("vorlagen"));
    // The plug-in may clean inside its own working directory.
    EXPECT_TRUE(TFileTools::IsDeletable(work + QStringLiteral("temp/autosave")));
}

TEST(PluginApplicationSettings, ALiteralWorkingDirectoryOutsideTheStationIsGuardedToo)
{
    PluginTestStation station;
    station.putDemo();
    // The dealer moved the plug-in's work to a folder of its own, outside every
    // folder the station cleans.
    QTemporaryDir outside;
    // The entry is written into the stored XML before the root exists, so the root finds one with
    // its id and takes that folder instead of adding its default.
    QByteArray user = station.stored(QStringLiteral("user"));
    user.replace("<plugins>", "<plugins><plugin id=\"kalender\"><workingdirectory>" + outside.path().toUtf8()
                                  + "</workingdirectory><lastprojectnumber>0</lastprojectnumber></plugin>");
    station.put(QStringLiteral("user"), user);
    const QString probe = outside.path() + QStringLiteral("/temp/x");
    // The probe need not exist, since only its path is judged. Before the root is created no
    // cleanable folder covers it; the root adds its working directory, and freeing the root takes
    // it away again.
    EXPECT_FALSE(TFileTools::IsDeletable(probe));
    TestRoot &root = CreateRoot();
    // QTemporaryDir::path() has no closing slash and neither has the stored entry, so the root
    // puts in the separator before temp.
    EXPECT_EQ(root.GetTempDirectory(), outside.path() + QStringLiteral("/temp/"));
    EXPECT_TRUE(TFileTools::IsDeletable(probe));
    TApplicationSettings::FreeInstance();
    EXPECT_FALSE(TFileTools::IsDeletable(probe));
}

TEST(PluginApplicationSettings, NextProjectNumber)
{
    // The number in plugin.dat counts only while the entry's own number is 0: "41" with entry 0
    // gives 42, but with entry 7 gives 8. Without the file counting starts at 1. Only the first
    // line is read, without its surrounding blanks, so " 9 \nrest" gives 10.
    struct Case
    {
        const char *dat; // nullptr: no plugin.dat
        int entryNumber;
        int first;
        int second;
    } cases[] = {
        {"41\r\n", 0, 42, 43},
        {"41", 7, 8, 9},
        {nullptr, 0, 1, 2},
        {" 9 \nrest", 0, 10, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dat ? c.dat : "none");
        PluginTestStation station;
        station.putDemo();
        if (c.dat) {
            // The file object ends with this block, which closes it and writes out its buffer
            // before the root reads the number.
            QFile f(station.pluginDir() + QStringLiteral("plugin.dat"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.dat);
        }
        TestRoot &root = CreateRoot();
        root.GetPluginUserSettings()->LastProjectNumber = c.entryNumber;
        EXPECT_EQ(root.NextProjectNumber(), c.first);
        // The first call has stored its number in the entry, so the second goes on from there.
        // Reading the unchanged plugin.dat again would give 42 twice in the first case.
        EXPECT_EQ(root.NextProjectNumber(), c.second);
        EXPECT_EQ(root.GetPluginUserSettings()->LastProjectNumber, c.second);
        // Counted in the dealer's settings, which the run saves at its end.
        EXPECT_TRUE(root.GetUserSettings().Plugins.IsModified());
        if (c.dat) {
            EXPECT_TRUE(QFile::exists(station.pluginDir() + QStringLiteral("plugin.dat")));
        }
    }
}

TEST(PluginApplicationSettings, ANonNumericPluginDatFailsTheNumber)
{
    PluginTestStation station;
    station.putDemo();

    QFile f(station.pluginDir() + QStringLiteral("plugin.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("einundvierzig\n");
    // Closed by hand because f lives until the end of the test; the text could otherwise still sit
    // in its buffer when the root reads the file.
    f.close();
    TestRoot &root = CreateRoot();
    EXPECT_THROW(root.NextProjectNumber(), EConvertError);
    // The failed conversion leaves the entry at 0, so no number is used up.
    EXPECT_EQ(root.GetPluginUserSettings()->LastProjectNumber, 0);
}

TEST(PluginApplicationSettings, ResizeModes)
{
    PluginTestStation station;
    station.putDemo();
    TestRoot &root = CreateRoot();
    EXPECT_EQ(root.GetImageResizeProcessorClass(), TImageResizeProcessor::ImageMagick);
    // The mode's name is accepted in capitals that differ from the enumerator's, here and in
    // BITMAP32 below.
    root.SetImageResizeMode(QStringLiteral("StretchBLT"));
    EXPECT_EQ(root.GetImageResizeProcessorClass(), TImageResizeProcessor::StretchBlt);
    try {
        root.SetImageResizeMode(QStringLiteral("gdi"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown ImageResizeMode gdi"));
    }
    // A refused name leaves the mode set before it in force.
    EXPECT_EQ(root.GetImageResizeProcessorClass(), TImageResizeProcessor::StretchBlt);
    root.SetImageResizeMode(QStringLiteral("BITMAP32"));
    EXPECT_EQ(root.GetImageResizeProcessorClass(), TImageResizeProcessor::Bitmap32);
}

TEST(PluginApplicationSettings, OnlyErrorsAreRecordedAsTheLastException)
{
    PluginTestStation station;
    station.putDemo();
    TestRoot &root = CreateRoot();
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    // The clock is shared by the whole process. Holding it at one moment lets the recorded time be
    // compared exactly, and it is released at the end so that later tests do not run at this time.
    Services::SetClock([now] { return now; });
    root.HandleException(QStringLiteral("Warnung"), Exception(QStringLiteral("w")), 1, true);
    EXPECT_TRUE(root.LastExceptionTime.isNull());
    EXPECT_TRUE(root.LastExceptionMessage.isEmpty());
    root.HandleException(QStringLiteral("Fehler"), Exception(QStringLiteral("e")), 0, false);
    EXPECT_EQ(root.LastExceptionTime, now);
    // The text passed to the handler is kept, not the exception's own message "e".
    EXPECT_EQ(root.LastExceptionMessage, QStringLiteral("Fehler"));
    Services::SetClock(nullptr);
}

TEST(PluginApplicationSettings, HelpPagesAndAbstractCodes)
{
    PluginTestStation station;
    station.putDemo();
    TestRoot &root = CreateRoot();
    EXPECT_EQ(root.GetHelpFileName(THelpContextPlugin::hcUebersicht),
              station.pluginDir() + QStringLiteral("hilfe/uebersicht.htm"));
    // The %s stays in the returned path; this call does not fill it in.
    EXPECT_EQ(root.GetHelpFileName(THelpContextPlugin::hcArtikelImage),
              station.pluginDir() + QStringLiteral("hilfe/images/%s.jpg"));
    // 99 matches no help context, and such a value throws instead of giving a path.
    EXPECT_THROW(root.GetHelpFileName(static_cast<THelpContextPlugin>(99)), Exception);
    THelpContextPlugin context{};
    // Names are matched without regard to case and written to context. An unknown name is answered
    // with false, not with an exception.
    EXPECT_TRUE(HelpContextFromName(QStringLiteral("HCAKTIONSPREISE"), context));
    EXPECT_EQ(context, THelpContextPlugin::hcAktionspreise);
    EXPECT_FALSE(HelpContextFromName(QStringLiteral("hcNirgends"), context));
    try {
        root.GetPluginExportPrefix();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unsupported method TTestApplicationSettings.GetPluginExportPrefix"));
    }
    EXPECT_THROW(root.GetAuftragDscWriterClass(), Exception);
}

TEST(PluginApplicationSettings, ClearTempDirectoryKeepsTheFolder)
{
    PluginTestStation station;
    station.putDemo();
    TestRoot &root = CreateRoot();
    const QString temp = root.GetTempDirectory();
    // mkpath also makes the temp folder itself, which has to exist before a.txt can be created in
    // it. The unnamed QFile on the next line leaves an empty file and closes at the end of its
    // statement.
    QDir().mkpath(temp + QStringLiteral("kal/autosave"));
    QFile(temp + QStringLiteral("a.txt")).open(QIODevice::WriteOnly);
    root.ClearTempDirectory(QStringLiteral("fehlt")); // missing: nothing happens
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("a.txt")));
    // With a name only that subfolder is emptied: autosave goes, while kal itself and its
    // neighbour a.txt stay. Without a name everything below temp goes, kal included.
    root.ClearTempDirectory(QStringLiteral("kal"));
    EXPECT_TRUE(QDir(temp + QStringLiteral("kal")).isEmpty());
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("a.txt")));
    root.ClearTempDirectory();
    EXPECT_TRUE(QDir(temp).exists());
    EXPECT_TRUE(QDir(temp).isEmpty());
}

TEST(PluginApplicationSettings, AMissingDescriptionFileFailsTheCreation)
{
    PluginTestStation station;
    station.putDemo();
    QFile::remove(station.pluginDir() + QStringLiteral("system.zip"));
    EXPECT_THROW(CreateRoot(), Exception);
    // A creation that throws leaves no half-made instance behind, so a later one starts from
    // nothing.
    EXPECT_FALSE(TApplicationSettings::HasInstance());
}

namespace {
// Counts the events that get through to the widget. Counted kinds are answered with true and go no
// further; the rest take QWidget's usual way.
class InputCounter : public QWidget
{
public:
    int keys = 0, mice = 0, wheels = 0, others = 0;

protected:
    bool event(QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            ++keys;
            return true;
        case QEvent::MouseButtonPress:
            ++mice;
            return true;
        case QEvent::Wheel:
            ++wheels;
            return true;
        case QEvent::User:
            ++others;
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

// sendEvent delivers at once and passes the application's event filters, so the counters can be
// read on return without an event loop. The User event is the control: it is no input and has to
// arrive even while input is blocked.
void SendInput(InputCounter &w)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&w, &key);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &wheel);
    QEvent user(QEvent::User);
    QApplication::sendEvent(&w, &user);
}
} // namespace

TEST(PluginApplicationSettings, BlockedInputReachesNoWidgetUntilUnblocked)
{
    PluginTestStation station;
    station.putDemo();
    TestRoot &root = CreateRoot();
    InputCounter w;
    // Blocking twice does not nest: the single UnblockUserInput below lets input through again.
    root.BlockUserInput().BlockUserInput();
    SendInput(w);
    EXPECT_EQ(w.keys + w.mice + w.wheels, 0);
    EXPECT_EQ(w.others, 1);
    root.UnblockUserInput();
    SendInput(w);
    EXPECT_EQ(w.keys, 1);
    EXPECT_EQ(w.mice, 1);
    EXPECT_EQ(w.wheels, 1);
    // A root that goes while blocking leaves no filter behind.
    root.BlockUserInput();
    // From here root refers to a freed object and must not be used.
    TApplicationSettings::FreeInstance();
    SendInput(w);
    // One key press from the round after unblocking and one from this round make 2; the blocked
    // first round added none.
    EXPECT_EQ(w.keys, 2);
}

}  // namespace tst_pluginapplicationsettings
