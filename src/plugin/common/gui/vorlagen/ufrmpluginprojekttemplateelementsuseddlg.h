#pragma once

// The warning before a theme package is deleted while saved projects still use
// some of its layouts or borders: one row per use (project, page, kind, id) in
// a table that "Details anzeigen" shows. "Ja" (6) deletes, "Nein" (7) keeps it.

#include "gui/ukioskdialog.h"

#include <QAbstractTableModel>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QTableView;

namespace pelvaro {

class TThemeElementDefined;

// The rows of the warning: "PROJEKTNAME", "HERKUNFT", "SEITE", "OBJEKTTYP", "OBJEKTID".
class TThemeElementsUsedModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { colProjekt, colHerkunft, colSeite, colTyp, colId, ColumnCount };
    struct Row
    {
        QString Projektname;
        QString Herkunft;
        int Seite = 0;
        QString Objekttyp;
        QString ObjektId;
    };

    explicit TThemeElementsUsedModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void SetElements(const std::vector<TThemeElementDefined *> &elements);
    const std::vector<Row> &Rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Row> m_rows;
};

class TFrmPluginProjektTemplateElementsUsedDlg : public TKioskDialog
{
    Q_OBJECT
public:
    enum : int { mrYes = 6, mrNo = 7 };

    explicit TFrmPluginProjektTemplateElementsUsedDlg(QWidget *parent = nullptr);
    // Fills label and rows; errors "%s.ShowModal".
    void SetElements(const std::vector<TThemeElementDefined *> &elements);
    // Shown modally: 6 for "Ja", 7 for "Nein".
    int ShowModal(const std::vector<TThemeElementDefined *> &elements);
    // "%s dieser Vorlage ..." with the kinds of elements present.
    static QString ReferencedText(const std::vector<TThemeElementDefined *> &elements);
    void SetColumnShown(int column, bool shown);

    QLabel *lblObjectsReferenced = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
    QCheckBox *chkShowDetails = nullptr;
    QTableView *grdThemeElementsUsed = nullptr;
    TThemeElementsUsedModel *cdsThemeElementsUsed = nullptr;
    QMenu *mnuGrid = nullptr;
    QAction *mnuGridColumnsSource = nullptr;
    QAction *mnuGridColumnsObjektId = nullptr;

private:
    QSortFilterProxyModel *m_sorted = nullptr;
};

} // namespace pelvaro
