/*
 * Takes the order screen through one complete index print. ShowDialog fills the dialog with the
 * folder and cart lists and hands back the customer's choice; Run then collects the chosen files
 * from the screen, has them rendered and works through the saved sheets. Each sheet is added to
 * the order, found again as the last position, renamed on disk with a counter number and marked as
 * a system line. A cancelled dialog and a refused layout both leave Run through EAbort.
 */
#include "uauftragcustomindexcontroller.h"

#include "uauftragindexprinter.h"
#include "ufrmauftragcustomindexprintdlg.h"

#include "business/catalogue/uartikel.h"
#include "business/order/uauftrag.h"
#include "business/settings/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/ufrmstatus.h"
#include "gui/umessagedlg.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace pelvaro {

TAuftragCustomIndexController::TDialogRunner TAuftragCustomIndexController::DialogRunner = nullptr;

namespace {

// An empty folder yields the bare name; adding the slash there would turn "a.jpg" into "/a.jpg", a
// path at the root.
QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// Renames without ever replacing a file that is already there.
bool RenameNoReplace(const QString &from, const QString &to)
{
    // With RENAME_NOREPLACE the kernel tests for the target and renames in one step, so a file
    // that appears in between is not overwritten. The encoded names are temporaries that live
    // until the call has returned.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE)
        == 0;
}

} // namespace

QStringList TAuftragCustomIndexController::CollectCartFiles(const IIndexPrintScreen &screen, bool markedOnly)
{
    QStringList files;
    for (const auto &tile : screen.StripLines()) {
        // Sheets from an earlier index print are system lines (Run marks them so), and skipping
        // them keeps them out of the next one.
        if (!tile.Line || tile.Line->SystemPosition)
            continue;
        if (markedOnly && !tile.Selected)
            continue;
        files << tile.Line->GetFileName();
    }
    return files;
}

QStringList TAuftragCustomIndexController::CollectFolderFiles(const IIndexPrintScreen &screen, bool markedOnly)
{
    const QString folder = screen.CurrentFolder();
    QStringList files;
    for (const auto &entry : screen.FolderEntries())
        if (!markedOnly || entry.Selected)
            files << JoinPath(folder, entry.Name);
    return files;
}

bool TAuftragCustomIndexController::ShowDialog(IIndexPrintScreen &screen, const TArtikel &article,
                                               TIndexPrintChoice &choice)
{
    TFrmAuftragCustomIndexPrintDlg dialog(screen.Window());
    dialog.FolderAll = CollectFolderFiles(screen, false);
    // Without focus on the file list FolderMarked stays empty, and the dialog then disables its
    // "nur markierte" box for the folder.
    if (screen.FileListHasFocus())
        dialog.FolderMarked = CollectFolderFiles(screen, true);
    dialog.CartAll = CollectCartFiles(screen, false);
    dialog.CartMarked = CollectCartFiles(screen, true);
    dialog.Article = &article;
    dialog.InitialSource = screen.StripHasFocus() ? TFrmAuftragCustomIndexPrintDlg::Cart
                                                  : TFrmAuftragCustomIndexPrintDlg::Folder;
    // Init reads the four lists and InitialSource, so it has to follow the assignments above.
    dialog.Init();
    const int result = DialogRunner ? DialogRunner(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    // The choice is written only after acceptance; a cancelled dialog leaves the caller's values
    // as they were.
    choice.CartSource = dialog.IsCartSource();
    choice.MarkedOnly = dialog.IsMarkedOnly();
    choice.Layout = dialog.GetLayout();
    choice.CdCover = dialog.IsCdCover();
    return true;
}

void TAuftragCustomIndexController::Run(IIndexPrintScreen &screen, TAuftrag &order,
                                        TAuftragFilenameNummernkreis &counter)
{
    TFrmStatus status(screen.Window());

    // A copy, so the print keeps one article even if the picker's selection changes while it runs.
    const TArtikel article = screen.SelectedArticle();
    TIndexPrintChoice choice;
    if (!ShowDialog(screen, article, choice))
        throw EAbort(QStringLiteral("Printing aborted"));

    auto hourglass = TCursorSetter::Create();
    if (QWidget *window = screen.Window())
        window->repaint();
    status.show();
    status.SetTitle(QStringLiteral("Index Print berechnen"));
    // The files are read from the screen again here; the dialog's own lists served its count and
    // layout proposal.
    const QStringList files = choice.CartSource ? CollectCartFiles(screen, choice.MarkedOnly)
                                                : CollectFolderFiles(screen, choice.MarkedOnly);
    TAuftragIndexPrinter printer;
    try {
        printer.Print(
            files, article,
            [&status](TAuftragIndexPrinter &p) {
                status.SetStatusText(p.CurrentFile);
                status.SetProgress(p.Progress);
            },
            choice.CdCover, choice.Layout);
    } catch (const EIndexPrintRefused &refused) {
        // Refusal comes before the first sheet is saved, so there is nothing to undo. Other
        // exceptions pass through to the caller.
        status.hide();
        MessageDlg(refused.Message(), TMsgDlgType::Warning, mbOK);
        throw EAbort(QStringLiteral("Printing aborted"));
    }

    for (const QString &sheet : printer.SheetFiles) {
        const QFileInfo info(sheet);
        screen.AddFile(info.path(), info.fileName());
        // AddFile returns nothing, so the new line is taken to be the order's last position, and
        // the name comparison below proves it before anything is renamed.
        TAuftragPositionBild *line = order.PositionCount() > 0
            ? dynamic_cast<TAuftragPositionBild *>(order.GetPosition(order.PositionCount() - 1))
            : nullptr;
        if (!line || line->Filename != info.fileName())
            throw Exception(QStringLiteral("Could not locate position added"));
        const QString oldPath = JoinPath(line->Directory, line->Filename);
        // Counter value 17 and "Index1.jpg" give "17-Index1.jpg".
        const QString newName = QString::number(counter.Next()) + u'-' + line->Filename;
        if (!RenameNoReplace(oldPath, JoinPath(line->Directory, newName)))
            throw Exception(QStringLiteral("Error renaming File ") + oldPath);
        // Changed only after the rename succeeded, so the line does not name a file that is not
        // there.
        line->Filename = newName;
        line->CopyState = TAuftragPositionBild::CopyCreated;
        line->SystemPosition = true;
    }
    // Print returns without sheets when the file list was empty.
    if (printer.SheetFiles.isEmpty()) {
        status.hide();
        MessageDlg(QStringLiteral("Es wurden keine Positionen für den IndexPrint gefunden."), TMsgDlgType::Information,
                   mbOK);
    }
}

} // namespace pelvaro
