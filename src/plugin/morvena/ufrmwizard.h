#pragma once

// The data-disc plug-in's window: the customer's folders and pictures on top,
// the order's positions at the bottom left, the editor of one position (format,
// surface, count) with a preview at the bottom right, the order name and the
// protocol switch. Pictures become positions by choosing them and "Position
// speichern", or by dropping files onto the positions; "Übernehmen" copies
// every picture into the plug-in's temp folder and closes with OK. A kiosk
// window at the screen's size, sized for a finger.

#include "gui/ukioskdialog.h"
#include "umorvenposition.h"

#include <QChar>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace pelvaro {

class TExplorerFileList;
class TKeyboardFields;
class TExplorerFolderTree;
class TMorvenPositionGridAdapter;

class TFrmWizard : public TKioskDialog
{
public:
    explicit TFrmWizard(QWidget *parent);
    ~TFrmWizard() override;

    QChar BrowseDrive;  // null: none
    QString StartFolder;
    std::function<void(const QString &file, bool readOnly, bool &flag1, bool &flag2)> OnShowImage;

    // Formats and surfaces, the folder tree at its start, the grid's data.
    void Initialize();
    QString GetBrowseDir() const;
    const std::vector<std::unique_ptr<TMorvenPosition>> &Positions() const { return m_positions; }
    QString OrderName() const;
    // The station refused the applied order's lines: the customer is back to
    // change a position. No picture stays chosen ("Speichern" would add it as
    // another position), and the first position stands chosen, so "Bearbeiten"
    // opens it at once.
    void BackAfterRefusal();

    // The handlers as the controls call them (tests call them alike).
    void btnApplyClick();
    void btnCancelClick();
    void btnImportClick() { ImportPositions(); }
    void btnAuftragPositionSaveClick();
    void btnAuftragPositionEditClick();
    void btnAuftragPositionDeleteClick();
    void cbxFormatPropertiesEditValueChanged();
    void grdAuftragPositionenFocusedRecordChanged();
    void grdAuftragPositionenDblClick();
    void lvwFileBrowserItemSelectionChanged();
    void lvwFileBrowserItemDblClick();
    void DropPositionsListeDrop(const QStringList &files);

    void LoadFormats();
    void InitBrowsers();
    void UpdateControlState();
    void AddPosition(const QString &filePath);
    // Silently aborts (after its warning) for a folder inside the program folder.
    void CheckSourcePath(const QString &folder) const;
    void ShowPreview(const QString &filePath);
    void ImportPositions();
    void ImportPosition(TMorvenPosition &position);
    void RemovePosition(TMorvenPosition *position);
    // The position whose row has the focus, or nullptr.
    TMorvenPosition *FocusedPosition() const;
    // Selects the grid row that shows this position.
    void FocusPosition(const TMorvenPosition *position);
    bool EditMode() const { return m_editMode; }
    int ImportCounter() const { return m_importCounter; }
    TKeyboardFields *KeyboardFields() const { return m_keyboard; }

    QLineEdit *edtName = nullptr;
    QCheckBox *chkPrintAuftragsPositionen = nullptr;
    TExplorerFolderTree *lvwDirectoryBrowser = nullptr;
    TExplorerFileList *lvwFileBrowser = nullptr;
    QTableView *grdAuftragPositionen = nullptr;
    QLabel *imgPreview = nullptr;
    QLabel *lblAuftragPositionAdd = nullptr;
    QLabel *lblAuftragPositionEdit = nullptr;
    QComboBox *cbxFormat = nullptr;
    QComboBox *cbxOberflaeche = nullptr;
    QLineEdit *txtAnzahl = nullptr;
    QPushButton *btnAuftragPositionSave = nullptr;
    QPushButton *btnAuftragPositionEdit = nullptr;
    QPushButton *btnAuftragPositionDelete = nullptr;
    QLabel *lblAuftragPositionVerzeichnis = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnImport = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void RunHandler(const std::function<void()> &handler);
    // The folder of the focused position in "Verzeichnis:", fitted to its place.
    void ShowFolder();
    void BuildControls();
    // Refuses what cannot become a file name of the order or an order line,
    // and positions whose articles cannot stand in one order, before the
    // window closes.
    void CheckOrder();
    // Refuses, with the customer's message, a format in a surface whose article
    // is made in another surface, or whose article cannot stand in one order
    // with the article of another position. A position changed in its place
    // (`except`) is not held to the others: the customer may change the
    // positions one by one, and CheckOrder holds the order together when it
    // is taken over.
    void CheckArtikel(const QString &formatName, const TMorvenOberflaeche *oberflaeche,
                      const TMorvenPosition *except) const;

    QString m_shownFolder;
    bool m_activated = false;
    bool m_editMode = false;
    const TMorvenPosition *m_edited = nullptr; // the position the editors were loaded from
    int m_importCounter = 0;
    std::vector<std::unique_ptr<TMorvenPosition>> m_positions;
    std::unique_ptr<TMorvenPositionGridAdapter> m_adapter;
    QSortFilterProxyModel *m_sorted = nullptr;
    QWidget *m_browsers = nullptr;
    TKeyboardFields *m_keyboard = nullptr;
};

} // namespace pelvaro
