/*
 * Shows two lists, the installed plug-ins and those the system settings offer beyond them, and
 * lets one be started, installed or updated. Refresh fills both from a fresh scan; each row
 * carries its plug-in's id and a hint, and these two drive everything else. One list counts as the
 * focused one, and ShowInfo and UpdateButtons work on its selected row, so they run again whenever
 * the focus or that row changes. Starting only notes the chosen plug-in and closes the dialog,
 * while installing runs the update dialog and then refreshes.
 */
#include "ufrmplugindlg.h"

#include "ufrmpluginupdatedlg.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/uplugininfocrawler.h"
#include "business/plugin/upluginversion.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/ucursorsetter.h"
#include "system/uexceptionhandler.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

// The title cell keeps the plug-in's id under this role; SelectedId reads it back.
constexpr int kIdRole = Qt::UserRole;

// Both lists look and behave alike: whole rows, one at a time, not editable. The title column
// takes the spare width and the hint column only what its text needs.
QTableWidget *CreateGrid(const QString &name)
{
    auto *grid = new QTableWidget(0, 2);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setFrameShape(QFrame::NoFrame);
    grid->setShowGrid(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    grid->verticalHeader()->setDefaultSectionSize(64);
    return grid;
}

// Appends one row. The hint is more than decoration: UpdateButtons enables installing only for a
// row whose hint is not empty, so a row with nothing to do must pass an empty one.
void AddRow(QTableWidget *grid, const QString &title, const QString &id, const QString &hint)
{
    const int row = grid->rowCount();
    grid->insertRow(row);
    auto *titleItem = new QTableWidgetItem(title.left(50));
    // The id is the key for all later lookups of this row; up to 10 characters come back from
    // SelectedId unchanged.
    titleItem->setData(kIdRole, id.left(10));
    auto *hintItem = new QTableWidgetItem(hint);
    QFont bold = hintItem->font();
    bold.setBold(true);
    hintItem->setFont(bold);
    hintItem->setForeground(Qt::red);
    grid->setItem(row, 0, titleItem);
    grid->setItem(row, 1, hintItem);
}

} // namespace

TFrmPluginDlg::TFrmPluginDlg(QWidget *owner) : QDialog(owner), m_crawler(std::make_unique<TPluginInfoCrawler>())
{
    setObjectName(QStringLiteral("frmPluginDlg"));
    setWindowTitle(QStringLiteral("Assistenten"));
    setModal(true);
    setMinimumSize(900, 600);
    setStyleSheet(QStringLiteral("QLabel, QPushButton, QTableWidget, QGroupBox { font-size: 18px; } "
                                 "QPushButton { min-height: 64px; min-width: 220px; padding: 0 16px; }"));

    m_grdInstalled = CreateGrid(QStringLiteral("grdInstalled"));
    m_grdAvailable = CreateGrid(QStringLiteral("grdAvailable"));
    m_lblAvailableCaption = new QLabel(QStringLiteral("Verfügbare Assistenten"));
    m_btnInstall = new QPushButton(QStringLiteral("&Installieren"));
    m_btnInstall->setObjectName(QStringLiteral("btnInstall"));
    m_btnStart = new QPushButton(QStringLiteral("&Assistent starten"));
    m_btnStart->setObjectName(QStringLiteral("btnStarten"));
    m_btnClose = new QPushButton(QStringLiteral("&Schließen"));
    m_btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *info = new QGroupBox(QStringLiteral("Informationen"));
    m_lblDescription = new QLabel;
    m_lblDescription->setObjectName(QStringLiteral("lblDescription"));
    m_lblDescription->setWordWrap(true);
    m_lblDescription->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_lblVersion = new QLabel;
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblVersion->setAlignment(Qt::AlignRight);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(m_lblDescription, 1);
    infoLayout->addWidget(m_lblVersion);

    auto *lists = new QVBoxLayout;
    lists->addWidget(new QLabel(QStringLiteral("Installierte Assistenten")));
    lists->addWidget(m_grdInstalled, 1);
    lists->addWidget(m_lblAvailableCaption);
    lists->addWidget(m_grdAvailable, 1);
    auto *installRow = new QHBoxLayout;
    installRow->addStretch();
    installRow->addWidget(m_btnInstall);
    lists->addLayout(installRow);

    auto *top = new QHBoxLayout;
    top->addLayout(lists, 3);
    top->addWidget(info, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnStart);
    buttons->addWidget(m_btnClose);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(buttons);

    for (QTableWidget *grid : {m_grdInstalled, m_grdAvailable}) {
        // The filter sits on the grid and on its viewport because focus events reach the grid
        // itself, while mouse presses go to the viewport.
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
        // Refresh also moves the current cell of the list that is not focused; the test keeps that
        // from changing the description and the buttons.
        connect(grid, &QTableWidget::currentCellChanged, this, [this, grid] {
            if (grid == m_focused) {
                ShowInfo();
                UpdateButtons();
            }
        });
    }
    // A double click must not get round the button: btnStartenClick does not compare versions
    // itself, so the state set by UpdateButtons decides here too.
    connect(m_grdInstalled, &QTableWidget::cellDoubleClicked, this, [this] {
        if (m_btnStart->isVisible() && m_btnStart->isEnabled())
            RunGuarded([this] { btnStartenClick(); });
    });
    // No test of the button is made here; btnInstallClick itself returns when installing is not
    // allowed.
    connect(m_grdAvailable, &QTableWidget::cellDoubleClicked, this,
            [this] { RunGuarded([this] { btnInstallClick(); }); });
    connect(m_btnStart, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnStartenClick(); }); });
    connect(m_btnInstall, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnInstallClick(); }); });
    connect(m_btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TFrmPluginDlg::~TFrmPluginDlg() = default;

// Rebuilds both lists from a new scan. The focused list stays the focused one, but the selection
// goes back to the first row of each.
void TFrmPluginDlg::Refresh()
{
    m_crawler->Scan();
    m_lblDescription->clear();
    m_lblVersion->clear();
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    m_grdInstalled->setRowCount(0);
    for (const auto &plugin : m_crawler->Items()) {
        const QString id = plugin->Settings().Id;
        // Number by number: "1.10" is newer than "1.9".
        const bool update =
            InstallAllowed && PluginVersion::IsLess(plugin->Settings().Version, system.GetPluginVersion(id, 0));
        // With an installed "1.9" and "1.10" in the settings the row reads "Update!". When
        // installing is not allowed the hint stays empty, whatever the versions are.
        AddRow(m_grdInstalled, plugin->Settings().Name, id, update ? QStringLiteral("Update!") : QString());
    }
    // What is installed already is left out here; a newer version of it shows as a hint in the
    // upper list instead.
    m_grdAvailable->setRowCount(0);
    for (const TSystemSettingsPlugin &entry : system.PluginVersions)
        if (!m_crawler->FindById(entry.Name))
            AddRow(m_grdAvailable, entry.Title, entry.Name, QStringLiteral("Neu!"));
    for (QTableWidget *grid : {m_grdInstalled, m_grdAvailable})
        if (grid->rowCount() > 0)
            grid->setCurrentCell(0, 0);
    // Null only before the first fill or show. Later calls, such as the one after an installation,
    // keep the user's list.
    if (!m_focused)
        m_focused = m_grdInstalled;
    // Needed besides the signal handler: that one does nothing for the other list, nor on the
    // first call while no list was focused yet, and an empty list may send no signal.
    ShowInfo();
    UpdateButtons();
}

// Makes a list the focused one as soon as it gets the focus or is pressed. The event is then
// passed on, so the grid still selects the row as usual.
bool TFrmPluginDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        QTableWidget *grid = watched == m_grdAvailable || watched == m_grdAvailable->viewport() ? m_grdAvailable
                             : watched == m_grdInstalled || watched == m_grdInstalled->viewport() ? m_grdInstalled
                                                                                                   : nullptr;
        // Skips the list that is focused already, since the styles and labels would only be set
        // again.
        if (grid && grid != m_focused)
            FocusGrid(grid);
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmPluginDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_grdInstalled->setFocus();
    // Called directly as well, because setFocus brings no focus event while the window is not
    // active yet, or when the grid has the focus already.
    FocusGrid(m_grdInstalled);
}

// Both lists keep a current row all the time; the style only hides the selection in the other one.
// m_focused has to be set before the two calls at the end, which read it.
void TFrmPluginDlg::FocusGrid(QTableWidget *grid)
{
    // Only the focused grid shows its selection.
    for (QTableWidget *g : {m_grdInstalled, m_grdAvailable})
        g->setStyleSheet(g == grid ? QString()
                                   : QStringLiteral("QTableWidget::item:selected { background: transparent; "
                                                    "color: palette(text); }"));
    m_focused = grid;
    ShowInfo();
    UpdateButtons();
}

// Gives an empty text when there is no list, no current row or no title cell, so callers need only
// the one test.
QString TFrmPluginDlg::SelectedId(QTableWidget *grid) const
{
    const int row = grid ? grid->currentRow() : -1;
    if (row < 0 || !grid->item(row, 0))
        return QString();
    return grid->item(row, 0)->data(kIdRole).toString();
}

QString TFrmPluginDlg::SelectedHint(QTableWidget *grid) const
{
    const int row = grid ? grid->currentRow() : -1;
    if (row < 0 || !grid->item(row, 1))
        return QString();
    return grid->item(row, 1)->text();
}

// Clears first, so an empty selection or an id no longer found leaves blank labels instead of the
// previous plug-in's text.
void TFrmPluginDlg::ShowInfo()
{
    m_lblDescription->clear();
    m_lblVersion->clear();
    const QString id = SelectedId(m_focused);
    if (id.isEmpty())
        return;
    // An installed plug-in is described by its own settings and shows its installed version; an
    // available one is described by the system settings and shows the version on offer.
    if (m_focused == m_grdInstalled) {
        if (const TPluginInfo *plugin = m_crawler->FindById(id)) {
            m_lblDescription->setText(plugin->Settings().Description);
            m_lblVersion->setText(plugin->Settings().Version);
        }
    } else {
        for (const TSystemSettingsPlugin &entry : TApplicationSettings::Instance().SystemSettings().PluginVersions)
            if (entry.Name == id) {
                m_lblDescription->setText(entry.Description);
                m_lblVersion->setText(entry.CurrentVersion);
                break;
            }
    }
}

// Applies the two permissions and the state of the selected row. Whoever changes InstallAllowed or
// StartAllowed after the lists were filled should call Refresh, since the hints depend on them
// too.
void TFrmPluginDlg::UpdateButtons()
{
    m_btnStart->setVisible(StartAllowed);
    m_grdAvailable->setVisible(InstallAllowed);
    m_lblAvailableCaption->setVisible(InstallAllowed);
    m_btnInstall->setVisible(InstallAllowed);
    const QString id = SelectedId(m_focused);
    bool startable = m_focused == m_grdInstalled && !id.isEmpty();
    if (startable) {
        const TPluginInfo *plugin = m_crawler->FindById(id);
        const QString minVersion = TApplicationSettings::Instance().SystemSettings().GetPluginVersion(id, 1);
        // A plug-in below the minimum version can't be started: installed "1.9" with a minimum of
        // "1.10" disables the button, "1.10" itself does not. The null test comes first because
        // the scan may not know the id.
        startable = plugin && !PluginVersion::IsLess(plugin->Settings().Version, minVersion);
    }
    m_btnStart->setEnabled(startable);
    // Works for either list: "Neu!" and "Update!" both count, while an installed plug-in that is
    // up to date has no hint and leaves the button off.
    m_btnInstall->setEnabled(!id.isEmpty() && !SelectedHint(m_focused).isEmpty());
}

void TFrmPluginDlg::btnStartenClick()
{
    const QString id = SelectedId(m_grdInstalled);
    TGuiValidator::Validate(!id.isEmpty(), m_grdInstalled, TMsgDlgType::Warning,
                            QStringLiteral("Bitte wählen Sie einen installierten Assistenten aus."));
    // The plug-in still belongs to this dialog's crawler, so the caller has to use it while the
    // dialog lives and before the next Refresh.
    m_chosen = m_crawler->FindById(id);
    done(mrOk);
}

void TFrmPluginDlg::btnInstallClick()
{
    if (!InstallAllowed)
        return;
    // Taken from the focused list, so the same button updates an installed plug-in or installs a
    // new one.
    const QString id = SelectedId(m_focused);
    TGuiValidator::Validate(!id.isEmpty(), m_focused, TMsgDlgType::Warning,
                            QStringLiteral("Bitte wählen Sie einen verfügbaren Assistenten aus."));
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    const TSystemSettingsPlugin *entry = nullptr;
    for (const TSystemSettingsPlugin &e : TApplicationSettings::Instance().SystemSettings().PluginVersions)
        if (e.Name == id) {
            entry = &e;
            break;
        }
    std::unique_ptr<TPluginInfo> temporary;
    TPluginInfo *plugin = m_crawler->FindById(id);
    if (!plugin) {
        temporary = std::make_unique<TPluginInfo>();
        if (entry)
            temporary->Settings().AssignFromSystemPlugin(*entry);
        else
            temporary->Settings().Id = id;
        plugin = temporary.get();
    }
    if (TFrmPluginUpdateDlg::Run(*plugin, nullptr) == 0)
        MessageDlg(QStringLiteral("Es ist kein Update verfügbar."), TMsgDlgType::Warning, mbOK);
    // A choice noted earlier would point into the list that Refresh is about to replace.
    m_chosen = nullptr;
    temporary.reset();
    Refresh();
}

} // namespace pelvaro
