// The station's file and folder chooser: which files it lists, the chosen path
// with a typed name, the checks of "Öffnen", the first activation and the
// "Neues Verzeichnis" button. The dialog is driven as a user would, through
// its scripted service (no modal loop).
#include "gui/files/ufrmfileopendialog.h"
#include "gui/uinputquery.h"
#include "gui/umessagedlg.h"
#include "support/testsupport.h"
#include "system/platform/udrivemap.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tst_fileopendialog {

using namespace pelvaro;

// Tests of the file and folder chooser, run on a scratch folder that SetUp fills with a few small
// files. A test configures a TFrmFileOpenDialog, calls ApplyOptions and SetInitialDir, and hands
// Run a lambda that plays the user; Run installs it as the dialog's handler, and Execute then
// returns the modal result the script has left behind. Texts of message boxes land in messages
// instead of on the screen. The message, input and dialog handlers hold references into the
// running test, so TearDown removes them, while a test that replaces the drive map's source resets
// it itself.
class FileOpenDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return int(mrOk);
        });
        // The names cover the filter's edges: C.ZIP differs in case, zip has no dot and so no
        // extension, and e.zip and f.zip lie one folder deeper, f.zip in a hidden one.
        for (const char *name : {"a/b.zip", "a/C.ZIP", "a/d.txt", "a/zip", "a/sub/e.zip", "a/.hidden/f.zip"})
            dir.write(QString::fromLatin1(name), "x");
    }
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        SetInputQueryHandler(nullptr);
        TFrmFileOpenDialog::SetHandler(nullptr);
    }

    // Runs the dialog with a scripted user; returns the modal result.
    int Run(TFrmFileOpenDialog &dialog, const std::function<void(TFrmFileOpenDialog &)> &user)
    {
        // The result is read only after the script has ended, so a script whose Open is refused
        // yields what the dialog holds by then, such as mrCancel. The lambda refers to user, which
        // lives only as long as this call; the next Run puts its own in place before Execute.
        TFrmFileOpenDialog::SetHandler([&](TFrmFileOpenDialog &d) {
            user(d);
            return d.ModalResult();
        });
        return dialog.Execute();
    }

    QString a() const { return dir.file("a"); }

    test::ScratchDir dir;
    QStringList messages;
};

TEST_F(FileOpenDialog, ListsOnlyFilesWithAnAllowedExtension)
{
    struct Case { QStringList extensions; QStringList listed; };
    // The expected order ignores case: b.zip comes before C.ZIP, which a plain comparison of
    // character codes would put first. The file named zip is missing from each list.
    const Case cases[] = {
        {{}, {}}, // the export screen's folder mode: no file at all
        {{".zip"}, {"b.zip", "C.ZIP"}},
        {{".ZIP", ".txt"}, {"b.zip", "C.ZIP", "d.txt"}},
    };
    for (const Case &c : cases) {
        TFrmFileOpenDialog dialog;
        dialog.Extensions = c.extensions;
        dialog.ApplyOptions();
        dialog.SetInitialDir(a());
        Run(dialog, [&](TFrmFileOpenDialog &d) { EXPECT_EQ(d.ListedFiles(), c.listed) << c.extensions.join(u',').toStdString(); });
    }
}

TEST_F(FileOpenDialog, ChosenPathFromSelectionAndTypedName)
{
    struct Case { QStringList extensions; QString file; QString typed; QString expected; };
    const QString other = dir.file("elsewhere/x");
    // A typed name without an extension gets one only if the choice is clear: with .zip alone,
    // export becomes export.zip; with .zip and .dsc it stays export. A name with its own
    // extension, export.tar, is kept although .tar is not in the list.
    const Case cases[] = {
        {{".zip"}, "b.zip", "", a() + "/b.zip"},
        {{".zip"}, "", "export", a() + "/export.zip"},
        {{".zip", ".dsc"}, "", "export", a() + "/export"},
        {{".zip"}, "", "export.tar", a() + "/export.tar"},
        {{".zip"}, "b.zip", other, other + ".zip"}, // a typed folder part wins over the selection
    };
    for (const Case &c : cases) {
        TFrmFileOpenDialog dialog;
        dialog.Extensions = c.extensions;
        dialog.Options = TFrmFileOpenDialog::foSave;
        dialog.ApplyOptions();
        dialog.SetInitialDir(a());
        const int result = Run(dialog, [&](TFrmFileOpenDialog &d) {
            if (!c.file.isEmpty()) {
                ASSERT_TRUE(d.SelectFile(c.file));
            }
            d.SetTypedName(c.typed);
            d.Open();
        });
        EXPECT_EQ(result, mrOk);
        EXPECT_EQ(dialog.GetFileName(), c.expected) << c.typed.toStdString();
        // The selected folder stays a() even where the typed path leads elsewhere, so a caller
        // needs GetFileName for the real target.
        EXPECT_EQ(dialog.GetDirectory(), a());
    }
    // No case raises a message, not even b.zip, which already exists in save mode.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FileOpenDialog, OpenNeedsAFileUnlessAFolderIsChosen)
{
    TFrmFileOpenDialog file;
    file.Extensions = {".zip"};
    file.ApplyOptions();
    file.SetInitialDir(a());
    EXPECT_EQ(Run(file, [](TFrmFileOpenDialog &d) { d.Open(); }), mrCancel);
    EXPECT_EQ(messages, QStringList{"Bitte wählen Sie eine Datei aus"});

    TFrmFileOpenDialog folder;
    folder.Mode = TFrmFileOpenDialog::fmFolder;
    folder.ApplyOptions();
    folder.SetInitialDir(a());
    EXPECT_EQ(Run(folder, [&](TFrmFileOpenDialog &d) { ASSERT_TRUE(d.SelectDirectory(a() + "/sub")); d.Open(); }), mrOk);
    EXPECT_EQ(folder.GetDirectory(), a() + "/sub");
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(FileOpenDialog, FirstActivationOpensTheInitialFolderOnlyOnce)
{
    TFrmFileOpenDialog dialog;
    dialog.Mode = TFrmFileOpenDialog::fmFolder;
    dialog.Extensions = {".zip"};
    dialog.ApplyOptions();
    dialog.SetInitialDir(a() + "/.hidden/"); // hidden folders are not listed, but can be opened
    Run(dialog, [&](TFrmFileOpenDialog &d) {
        EXPECT_EQ(d.GetDirectory(), a() + "/.hidden");
        EXPECT_EQ(d.ListedFiles(), QStringList{"f.zip"});
        // Moves away from the initial folder, so that the second Run can tell a kept selection
        // from a reopened initial folder.
        d.SelectDirectory(a());
    });
    Run(dialog, [&](TFrmFileOpenDialog &d) { EXPECT_EQ(d.GetDirectory(), a()); });

    TFrmFileOpenDialog outside;
    outside.SetInitialDir(a());
    outside.ApplyOptions();
    EXPECT_FALSE(outside.SelectDirectory(QStringLiteral("/proc/self/fdinfo/nonexistent")));
}

// "The desktop" of a customer is the media: the mapped drives named by their
// letters (no path of the station), in the drive map's order, never the
// station user's home or "/".
TEST_F(FileOpenDialog, TheDesktopRootHoldsTheMappedDrivesOnly)
{
    // Makes the mount points karte and stick; gone is left out, so drive G: of the last case has
    // no folder behind it and must not appear in the tree.
    QDir().mkpath(dir.file("karte/DCIM"));
    QDir().mkpath(dir.file("stick"));
    struct Drive
    {
        char16_t letter;
        const char *mount; // below the scratch folder
    };
    struct Case
    {
        const char *name;
        std::vector<Drive> drives;
        QStringList captions;
    };
    const std::vector<Case> cases{
        {"no drive", {}, {}},
        {"one drive", {{u'E', "karte"}}, {"E:"}},
        {"two drives", {{u'E', "karte"}, {u'F', "stick"}}, {"E:", "F:"}},
        {"a mount point missing", {{u'E', "karte"}, {u'G', "gone"}, {u'F', "stick"}}, {"E:", "F:"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The source refers to c and dir and is replaced in each round. The reset after the loop
        // matters because TearDown leaves the drive map alone.
        TDriveMap::SetSource([&] {
            std::vector<TDriveMapping> drives;
            for (const Drive &d : c.drives) {
                TDriveMapping m;
                m.letter = QChar(d.letter);
                m.mountPoint = dir.file(QString::fromLatin1(d.mount)) + "/";
                m.kind = TDriveKind::Card;
                drives.push_back(m);
            }
            return drives;
        });
        TFrmFileOpenDialog dialog;
        dialog.Mode = TFrmFileOpenDialog::fmFolder;
        dialog.Options = TFrmFileOpenDialog::foDesktop;
        dialog.ApplyOptions();
        dialog.SetInitialDir(QDir::homePath());
        const int result = Run(dialog, [&](TFrmFileOpenDialog &d) {
            auto *tree = d.findChild<QTreeWidget *>("tvwFolders");
            QStringList captions;
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                captions << tree->topLevelItem(i)->text(0);
            EXPECT_EQ(captions, c.captions);
            // The station's folders are out of reach.
            EXPECT_FALSE(d.SelectDirectory(QDir::homePath()));
            EXPECT_FALSE(d.SelectDirectory(QStringLiteral("/")));
            if (c.drives.empty()) {
                // With no drive there is nothing to select: the directory stays empty, and Open
                // below must end in mrCancel.
                EXPECT_EQ(d.GetDirectory(), QString());
            } else {
                EXPECT_TRUE(d.SelectDirectory(dir.file("karte/DCIM")));
                EXPECT_EQ(d.GetDirectory(), dir.file("karte/DCIM"));
            }
            d.Open();
        });
        EXPECT_EQ(result, c.drives.empty() ? int(mrCancel) : int(mrOk));
    }
    TDriveMap::SetSource(nullptr);
}

TEST_F(FileOpenDialog, SaveModeShowsTheNameFieldAndTakesAFocusedFilesName)
{
    TFrmFileOpenDialog dialog;
    dialog.Extensions = {".zip"};
    dialog.Options = TFrmFileOpenDialog::foSave | TFrmFileOpenDialog::foNewFolder;
    dialog.ApplyOptions();
    dialog.SetInitialDir(a());
    // These checks come before Run: ApplyOptions alone has to set caption and visibility. isHidden
    // is used since isVisible is false for every child of a window that has not been shown.
    EXPECT_EQ(dialog.findChild<QPushButton *>("btnOK")->text(), "Speichern");
    EXPECT_FALSE(dialog.findChild<QPushButton *>("btnNewFolder")->isHidden());
    EXPECT_FALSE(dialog.findChild<QLineEdit *>("edtFileName")->isHidden());
    // The script selects without calling Open; the name, with its upper case kept, must still
    // stand in the field after the dialog has returned.
    Run(dialog, [](TFrmFileOpenDialog &d) { d.SelectFile("C.ZIP"); });
    EXPECT_EQ(dialog.findChild<QLineEdit *>("edtFileName")->text(), "C.ZIP");

    TFrmFileOpenDialog plain;
    plain.ApplyOptions();
    EXPECT_EQ(plain.findChild<QPushButton *>("btnOK")->text(), "&Öffnen");
    EXPECT_TRUE(plain.findChild<QPushButton *>("btnNewFolder")->isHidden());
    EXPECT_TRUE(plain.findChild<QLineEdit *>("edtFileName")->isHidden());
}

TEST_F(FileOpenDialog, DoubleTapOnAFileConfirmsInsteadOfOpeningIt)
{
    TFrmFileOpenDialog dialog;
    dialog.Extensions = {".zip"};
    dialog.ApplyOptions();
    dialog.SetInitialDir(a());
    const int result = Run(dialog, [](TFrmFileOpenDialog &d) {
        d.SelectFile("b.zip");
        auto *files = d.findChild<QListView *>("lvwFiles");
        // Emits the list's own signal in place of a double tap. The script does not call Open, so
        // mrOk has to come from what the dialog does on this signal. SelectFile goes first because
        // the signal carries the current index.
        emit files->activated(files->currentIndex());
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(dialog.GetFileName(), a() + "/b.zip");
}

TEST_F(FileOpenDialog, NewFolderIsCreatedAndSelected)
{
    dir.write("a/blocker", "a file where a folder should go");
    struct Case { QString answer; bool confirmed; QString selected; QString message; };
    const Case cases[] = {
        {"neu/tiefer", true, a() + "/neu/tiefer", ""},
        {"egal", false, a(), ""},  // Cancel changes nothing
        {"", true, a(), ""},       // an empty name is the selected folder itself
        {"blocker/x", true, a(), "Fehler beim Anlegen des Verzeichnis: \r\n"},
    };
    for (const Case &c : cases) {
        messages.clear();
        SetInputQueryHandler([&](const QString &caption, const QString &prompt, QString &value) {
            EXPECT_EQ(caption, "Verzeichnis anlegen");
            EXPECT_EQ(prompt, "Name");
            EXPECT_TRUE(value.isEmpty());
            // value is passed by reference and filled even when the query is cancelled; the egal
            // case thus shows that the dialog goes by the returned bool, not by the text.
            value = c.answer;
            return c.confirmed;
        });
        TFrmFileOpenDialog dialog;
        dialog.Mode = TFrmFileOpenDialog::fmFolder;
        dialog.Options = TFrmFileOpenDialog::foNewFolder;
        dialog.ApplyOptions();
        dialog.SetInitialDir(a());
        Run(dialog, [](TFrmFileOpenDialog &d) { d.NewFolder(); });
        EXPECT_EQ(dialog.GetDirectory(), c.selected) << c.answer.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        } else {
            EXPECT_TRUE(messages.size() == 1 && messages.first().startsWith(c.message)) << messages.join(u'|').toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(a() + "/neu/tiefer").isDir());
    EXPECT_FALSE(QFileInfo::exists(a() + "/egal"));

    SetInputQueryHandler([](const QString &, const QString &, QString &) { return true; });
    TFrmFileOpenDialog gone;
    gone.Mode = TFrmFileOpenDialog::fmFolder;
    gone.ApplyOptions();
    gone.SetInitialDir(a() + "/sub");
    messages.clear();
    Run(gone, [&](TFrmFileOpenDialog &d) {
        // The folder is removed only once the dialog has it open, so NewFolder has to notice the
        // loss itself.
        QDir(a() + "/sub").removeRecursively();
        d.NewFolder();
    });
    EXPECT_EQ(messages, QStringList{QStringLiteral("Das Verzeichnis %1 ist nicht vorhanden").arg(a() + "/sub")});
}

TEST_F(FileOpenDialog, TheTreeStartsAtTheFileSystemAndEveryMappedDrive)
{
    QDir().mkpath(dir.file("karte/DCIM"));
    // One card under E:. Its folder can also be reached from the root /, so DCIM has two possible
    // places in the tree.
    TDriveMap::SetSource([&] {
        TDriveMapping card;
        card.letter = u'E';
        card.mountPoint = dir.file("karte") + "/";
        card.kind = TDriveKind::Card;
        return std::vector<TDriveMapping>{card};
    });
    TFrmFileOpenDialog dialog;
    dialog.Mode = TFrmFileOpenDialog::fmFolder;
    dialog.ApplyOptions();
    dialog.SetInitialDir(dir.file("karte/DCIM"));
    Run(dialog, [&](TFrmFileOpenDialog &d) {
        auto *tree = d.findChild<QTreeWidget *>("tvwFolders");
        // Guards the access to item 1 below. A failure leaves just the lambda, so the drive map's
        // source is still reset at the end.
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "/");
        // Without foDesktop the caption carries the mount path after the letter, where the desktop
        // tree shows E: alone.
        EXPECT_EQ(tree->topLevelItem(1)->text(0), "E: " + dir.file("karte"));
        // Below the drive's own root, not below the file system's.
        EXPECT_EQ(tree->currentItem()->parent(), tree->topLevelItem(1));
        EXPECT_EQ(d.GetDirectory(), dir.file("karte/DCIM"));
    });
    TDriveMap::SetSource(nullptr);
}

}  // namespace tst_fileopendialog
