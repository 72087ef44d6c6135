#pragma once

// The whole index print from the order screen: the choice in the dialog, the
// images collected from the folder or the cart, the sheets rendered and added
// to the order as system lines.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

namespace pelvaro {

class TArtikel;
class TAuftrag;
class TAuftragFilenameNummernkreis;
class TAuftragPositionBild;

// What the index print needs of the order screen.
class IIndexPrintScreen
{
public:
    virtual ~IIndexPrintScreen() = default;

    struct TFolderEntry
    {
        QString Name;
        bool Selected = false;
    };
    struct TStripLine
    {
        const TAuftragPositionBild *Line = nullptr;
        bool Selected = false;
    };

    // The explorer's current folder, else its root folder.
    virtual QString CurrentFolder() const = 0;
    // The file-system entries of the explorer's file list.
    virtual QList<TFolderEntry> FolderEntries() const = 0;
    virtual bool FileListHasFocus() const = 0;
    // The lines of the order screen's tile strip, in tile order.
    virtual QList<TStripLine> StripLines() const = 0;
    virtual bool StripHasFocus() const = 0;
    // The article chosen in the article picker.
    virtual const TArtikel &SelectedArticle() const = 0;
    // Adds the file to the order as a picture of the chosen article.
    virtual void AddFile(const QString &folder, const QString &name) = 0;
    // The screen's window (dialogs are centred on it, it is repainted).
    virtual QWidget *Window() const = 0;
};

struct TIndexPrintChoice
{
    bool CartSource = false;
    bool MarkedOnly = false;
    int Layout = 3;
    bool CdCover = false;
};

class TAuftragCustomIndexController
{
public:
    // Raises the silent abort "Printing aborted" when the dialog is cancelled,
    // and after telling the customer why an index print cannot be laid out.
    void Run(IIndexPrintScreen &screen, TAuftrag &order, TAuftragFilenameNummernkreis &counter);

    // Shows the dialog; false when it was cancelled.
    static bool ShowDialog(IIndexPrintScreen &screen, const TArtikel &article, TIndexPrintChoice &choice);
    static QStringList CollectCartFiles(const IIndexPrintScreen &screen, bool markedOnly);
    static QStringList CollectFolderFiles(const IIndexPrintScreen &screen, bool markedOnly);

    // Test hook: runs instead of the dialog's modal loop (nullptr: the real one).
    // It gets the initialised dialog and returns its modal result.
    using TDialogRunner = int (*)(class TFrmAuftragCustomIndexPrintDlg &dialog);
    static TDialogRunner DialogRunner;
};

} // namespace pelvaro
