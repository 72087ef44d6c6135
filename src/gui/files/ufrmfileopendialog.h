#pragma once

// The station's own chooser for a file, a new file name or a folder, sized for a
// finger and framed without a window manager: the folder tree on the left, the
// selected folder's files on the right, and, as the caller asks, a name field
// and a button that creates a folder. Listings are made when a folder is
// opened (no watcher threads), links are listed but never followed into
// other file systems by the tree on its own.
//
// Use:
//   TFrmFileOpenDialog dlg(this);
//   dlg.Mode = TFrmFileOpenDialog::fmFolder;
//   dlg.Options = TFrmFileOpenDialog::foNewFolder;
//   dlg.ApplyOptions();
//   dlg.SetInitialDir(folder);
//   if (dlg.Execute() == mrOk) folder = dlg.GetDirectory();
//
// Execute goes through one replaceable service (like MessageDlg), so tests
// script the dialog: the handler gets the prepared, activated dialog, may
// select folders and files or type a name, and returns the modal result.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QStringListModel;
class QTreeWidget;
class QTreeWidgetItem;

namespace pelvaro {

class TFrmFileOpenDialog : public QDialog
{
public:
    enum TMode : std::uint8_t { fmFile = 0, fmFolder = 1 };
    enum TOption : unsigned {
        foNewFolder = 1, // shows "Neues Verzeichnis"
        foSave = 2,      // name field with its label, "&Öffnen" becomes "Speichern"
        foDesktop = 4,   // the tree holds the customer's media only: the mapped drives
    };

    explicit TFrmFileOpenDialog(QWidget *owner = nullptr);
    ~TFrmFileOpenDialog() override;

    int Mode = fmFile;
    unsigned Options = 0;
    // Allowed extensions with their dot (".zip"), compared ignoring case; an
    // empty list shows no file at all.
    QStringList Extensions;

    // The folder the tree opens at the first activation.
    void SetInitialDir(const QString &folder);
    QString InitialDir() const { return m_initialDir; }
    // Applies the option bits and the caption; call after setting mode and options.
    virtual void ApplyOptions();

    // The chosen path (see GetFileName's rules in the .cpp); the chosen folder.
    QString GetFileName() const;
    QString GetDirectory() const;
    // The name with the only allowed extension added when it has none.
    QString AddDefaultExtension(const QString &name) const;

    // Activates the dialog (first activation: opens the initial folder) and
    // shows it modally, or hands it to the installed handler. Returns mrOk or mrCancel.
    int Execute();

    // What a user does, for the handler and for tests.
    bool SelectDirectory(const QString &folder); // opens the tree down to it; false when it is not below the root
    bool SelectFile(const QString &name);        // a file of the listed folder, by name
    void SetTypedName(const QString &name);
    void Open();      // "&Öffnen" / "Speichern"
    void NewFolder(); // "Neues Verzeichnis"
    QStringList ListedFiles() const;
    // mrOk once "&Öffnen" accepted the choice, else mrCancel.
    int ModalResult() const;
    QString RootPath() const { return m_rootPath; }

    using Handler = std::function<int(TFrmFileOpenDialog &dialog)>;
    // nullptr restores the real dialog. Returns the handler that was installed.
    static Handler SetHandler(Handler handler);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Activate();
    void BuildRoot();
    QTreeWidgetItem *AddFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &caption);
    void FillChildren(QTreeWidgetItem *item);
    void RefreshTree();
    void FolderSelected();
    void ListFiles(const QString &folder);
    void FileActivated(const QModelIndex &index);
    void FileFocused(const QModelIndex &index);
    QString SelectedFolder() const;
    QString SelectedFile() const;

    QString m_initialDir;
    QString m_rootPath;
    QString m_listedFolder;
    bool m_activated = false;
    QLabel *lblCaption = nullptr;
    QTreeWidget *tvwFolders = nullptr;
    QListView *lvwFiles = nullptr;
    QStringListModel *m_files = nullptr;
    QLabel *lblFileName = nullptr;
    QLineEdit *edtFileName = nullptr;
    QPushButton *btnNewFolder = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace pelvaro
