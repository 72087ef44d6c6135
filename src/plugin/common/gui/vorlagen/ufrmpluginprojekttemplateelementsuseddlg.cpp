/*
 * Warns before a template is removed whose elements saved projects still use, and asks whether to
 * go on. ShowModal passes the elements to SetElements, which words the warning and fills the table
 * model, then runs the dialog and returns the button's result. The table reads the model through a
 * sorting proxy, so rows on screen are in proxy order and not in the order of m_rows. It stays
 * hidden until the details box is ticked, and two of its columns are switched from a context menu.
 */
#include "ufrmpluginprojekttemplateelementsuseddlg.h"

#include "plugin/common/vorlagen/upluginprojektdefinitionthemereference.h"
#include "system/uexception.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace pelvaro {

// Makes one row per reference, so an element used on three pages gives three rows and an unused
// one gives none. The pointers must not be null. The reset calls enclose the change so that the
// proxy and the view drop what they knew of the old rows.
void TThemeElementsUsedModel::SetElements(const std::vector<TThemeElementDefined *> &elements)
{
    beginResetModel();
    m_rows.clear();
    for (const TThemeElementDefined *e : elements) {
        for (const TThemeElementReferencingProject &r : e->References) {
            Row row;
            row.Projektname = r.Description.left(50);
            row.Herkunft = r.Folder.left(20);
            row.Seite = r.PageIndex;
            if (e->IsBorder()) {
                row.Objekttyp = QStringLiteral("Rahmen");
                // The casts here and below are unchecked: IsBorder() alone decides which class the
                // element is taken for.
                row.ObjektId = static_cast<const TThemeBorderDefined *>(e)->BorderId;
            } else {
                const auto *l = static_cast<const TThemeLayoutDefined *>(e);
                row.Objekttyp = QStringLiteral("Layout / Hintergrund");
                // The fixed words take 18 of the 30 characters kept below, which leaves 12 for
                // both ids. With ids of 8 and 6 characters, the layout id loses its last two.
                row.ObjektId = Format("Template %s, Layout %s", l->TemplateId, l->LayoutId);
            }
            row.ObjektId = row.ObjektId.left(30);
            m_rows.push_back(row);
        }
    }
    endResetModel();
}

// The table is flat, so a valid parent has no children.
int TThemeElementsUsedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TThemeElementsUsedModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TThemeElementsUsedModel::data(const QModelIndex &index, int role) const
{
    // The edit role gives the same value as the display role. The row check protects the access to
    // m_rows; an unknown column falls through to an empty value.
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row &r = m_rows[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case colProjekt: return r.Projektname;
    case colHerkunft: return r.Herkunft;
    case colSeite: return r.Seite;
    case colTyp: return r.Objekttyp;
    case colId: return r.ObjektId;
    default: return {};
    }
}

QVariant TThemeElementsUsedModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Looked up by column number, so the order must match the column constants that data() uses.
    static const char *const titles[] = {"Projekt", "Herkunft", "Seite", "Typ", "Id"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

TFrmPluginProjektTemplateElementsUsedDlg::TFrmPluginProjektTemplateElementsUsedDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Warnung"))
{
    setObjectName(QStringLiteral("FrmPluginProjektTemplateElementsUsedDlg"));
    const QFont body = LookFont(KioskLook::TTextRole::Body);
    // The placeholder stands here only until SetElements replaces the whole text.
    lblObjectsReferenced = new QLabel(QStringLiteral("%s dieser Vorlage werden noch in Projekten verwendet."), this);
    lblObjectsReferenced->setObjectName(QStringLiteral("lblObjectsReferenced"));
    auto *lblInfo = new QLabel(
        QStringLiteral("Wenn Sie die Vorlage deinstallieren sind diese in den Projekten nicht mehr verfügbar."), this);
    auto *lblQuestion = new QLabel(QStringLiteral("Wollen Sie fortfahren?"), this);
    for (QLabel *l : {lblObjectsReferenced, lblInfo, lblQuestion}) {
        l->setFont(body);
        l->setWordWrap(true);
        Body()->addWidget(l);
    }
    chkShowDetails = new QCheckBox(QStringLiteral("Details anzeigen"), this);
    chkShowDetails->setObjectName(QStringLiteral("chkShowDetails"));
    chkShowDetails->setFont(body);
    chkShowDetails->setMinimumHeight(MinButtonHeight);
    Body()->addWidget(chkShowDetails);

    cdsThemeElementsUsed = new TThemeElementsUsedModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(cdsThemeElementsUsed);
    grdThemeElementsUsed = new QTableView(this);
    grdThemeElementsUsed->setObjectName(QStringLiteral("grdThemeElementsUsed"));
    grdThemeElementsUsed->setModel(m_sorted);
    grdThemeElementsUsed->setFont(body);
    grdThemeElementsUsed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdThemeElementsUsed->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdThemeElementsUsed->verticalHeader()->setDefaultSectionSize(MinButtonHeight * 2 / 3);
    grdThemeElementsUsed->verticalHeader()->hide();
    grdThemeElementsUsed->horizontalHeader()->setStretchLastSection(true);
    grdThemeElementsUsed->setMinimumHeight(MinButtonHeight * 4);
    grdThemeElementsUsed->setContextMenuPolicy(Qt::CustomContextMenu);
    grdThemeElementsUsed->hide();
    Body()->addWidget(grdThemeElementsUsed, 1);

    mnuGrid = new QMenu(QStringLiteral("Spalten"), this);
    mnuGridColumnsSource = mnuGrid->addAction(QStringLiteral("Herkunft"));
    mnuGridColumnsObjektId = mnuGrid->addAction(QStringLiteral("ObjektId"));
    for (QAction *a : {mnuGridColumnsSource, mnuGridColumnsObjektId})
        a->setCheckable(true);
    mnuGridColumnsSource->setObjectName(QStringLiteral("mnuGridColumnsSource"));
    mnuGridColumnsObjektId->setObjectName(QStringLiteral("mnuGridColumnsObjektId"));
    // Connected before the two columns are hidden below. The actions start unchecked, so that
    // hiding sends no toggled signal.
    connect(mnuGridColumnsSource, &QAction::toggled, this,
            [this](bool on) { SetColumnShown(TThemeElementsUsedModel::colHerkunft, on); });
    connect(mnuGridColumnsObjektId, &QAction::toggled, this,
            [this](bool on) { SetColumnShown(TThemeElementsUsedModel::colId, on); });
    // The table reports the position relative to its viewport, so it is the viewport that maps it
    // to the screen.
    connect(grdThemeElementsUsed, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mnuGrid->popup(grdThemeElementsUsed->viewport()->mapToGlobal(p)); });
    SetColumnShown(TThemeElementsUsedModel::colHerkunft, false);
    SetColumnShown(TThemeElementsUsedModel::colId, false);

    // The size is adjusted after the table is shown or hidden, and the dialog centred last, since
    // its new size decides the position.
    connect(chkShowDetails, &QCheckBox::toggled, this, [this](bool on) {
        grdThemeElementsUsed->setVisible(on);
        adjustSize();
        Centre(this);
    });

    btnYes = AddButton(QStringLiteral("Ja"), KioskLook::TColourRole::Primary, QStringLiteral("btnYes"));
    btnNo = AddButton(QStringLiteral("Nein"), KioskLook::TColourRole::Danger, QStringLiteral("btnNo"));
    // "Nein" is the default and has the focus, so pressing Enter straight away does not agree to
    // the removal.
    btnNo->setDefault(true);
    btnNo->setFocus();
    EvenButtonWidths();
    connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });
}

// Keeps column and menu tick in step from either side. setChecked sends toggled, which calls this
// method again, but by then the action has the new state and the second call ends. Any column
// other than colHerkunft moves the ObjektId action, so pass only colHerkunft or colId.
void TFrmPluginProjektTemplateElementsUsedDlg::SetColumnShown(int column, bool shown)
{
    grdThemeElementsUsed->setColumnHidden(column, !shown);
    QAction *action = column == TThemeElementsUsedModel::colHerkunft ? mnuGridColumnsSource : mnuGridColumnsObjektId;
    if (action->isChecked() != shown)
        action->setChecked(shown);
}

// Goes by the kinds in the list and does not look at the references, so an unused border would
// still put "Rahmen" into the text. An empty list gives the wording for layouts.
QString TFrmPluginProjektTemplateElementsUsedDlg::ReferencedText(const std::vector<TThemeElementDefined *> &elements)
{
    bool layouts = false;
    bool borders = false;
    for (const TThemeElementDefined *e : elements)
        (e->IsBorder() ? borders : layouts) = true;
    const QString kinds = layouts && borders ? QStringLiteral("Layouts / Hintergründe und Rahmen")
                          : borders          ? QStringLiteral("Rahmen")
                                             : QStringLiteral("Layouts / Hintergründe");
    return Format(QStringLiteral("%s dieser Vorlage werden noch in Projekten verwendet."), kinds);
}

void TFrmPluginProjektTemplateElementsUsedDlg::SetElements(const std::vector<TThemeElementDefined *> &elements)
{
    try {
        lblObjectsReferenced->setText(ReferencedText(elements));
        cdsThemeElementsUsed->SetElements(elements);
        // Projekt, Herkunft and Seite ascending.
        m_sorted->sort(-1);
        // The proxy's sort is stable, so the least important key comes first and the main key
        // last: rows of the same project keep their order by source, and within that by page. The
        // sort by -1 before it goes back to the model's order, so an earlier filling has no
        // influence.
        m_sorted->setSortRole(Qt::DisplayRole);
        m_sorted->sort(TThemeElementsUsedModel::colSeite);
        m_sorted->sort(TThemeElementsUsedModel::colHerkunft);
        m_sorted->sort(TThemeElementsUsedModel::colProjekt);
    } catch (const std::exception &e) {
        throw CreateFmt("%s.ShowModal", e, QStringLiteral("TFrmPluginProjektTemplateElementsUsedDlg"));
    }
}

// If filling fails, the exception leaves here before the dialog opens. Otherwise the result is
// mrYes or mrNo when one of the two buttons closed it.
int TFrmPluginProjektTemplateElementsUsedDlg::ShowModal(const std::vector<TThemeElementDefined *> &elements)
{
    SetElements(elements);
    return exec();
}

} // namespace pelvaro
