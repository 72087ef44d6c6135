/*
 * Edits a private copy of the catalogue's articles and gives it back only through SaveSettings.
 * LoadSettings copies the list and the default articles of two product lines. Refresh then builds
 * m_rows, sorted pointers into m_list, which the grid, the default choices and the focused-article
 * lookup share. An import or online update replaces the contents of m_list and sets m_imported,
 * which decides how SaveSettings hands the articles over. After each replacement Refresh must run
 * before the choices and the button state are updated, because both rely on the new rows.
 */
#include "ufraconfigartikel.h"

#include "uconfigservices.h"
#include "ufrmconfigartikelstaffelpreise.h"
#include "app/kiosk/business/usettingfileonlineupdater.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uproduktlinie.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "gui/pricing/uartikelgridadapter.h"
#include "gui/ufrmstatus.h"
#include "gui/unumberboxdelegate.h"
#include "gui/umessagedlg.h"
#include "system/net/uhttpclient.h"
#include "system/uexceptionhandler.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace pelvaro {

namespace {

// Orders article numbers by value when both are whole numbers, so "9" comes before "10", which a
// text comparison would reverse. Different texts of equal value, such as "07" and "7", fall
// through to the text comparison, so they still get a fixed order.
bool NumberLess(const TArtikel *a, const TArtikel *b)
{
    bool okA = false;
    bool okB = false;
    const qlonglong na = a->Number.toLongLong(&okA);
    const qlonglong nb = b->Number.toLongLong(&okB);
    if (okA && okB && na != nb)
        return na < nb;
    if (okA != okB)
        return okA; // numbers before other texts
    return a->Number < b->Number;
}

} // namespace

TFraConfigArtikel::TFraConfigArtikel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraConfigArtikel"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    auto *heading = new QLabel(QStringLiteral("Standardartikel"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    top->addWidget(heading, 0, 0, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Tarrmek")), 1, 0);
    cbxTarrmek = new QComboBox;
    cbxTarrmek->setObjectName(QStringLiteral("cbxTarrmek"));
    top->addWidget(cbxTarrmek, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Tarrowin")), 2, 0);
    cbxTarrowin = new QComboBox;
    cbxTarrowin->setObjectName(QStringLiteral("cbxTarrowin"));
    top->addWidget(cbxTarrowin, 2, 1);
    top->setColumnStretch(1, 1);
    auto *buttons = new QVBoxLayout;
    btnOnlineUpdate = new QPushButton(QStringLiteral("Online Update"));
    btnOnlineUpdate->setObjectName(QStringLiteral("btnOnlineUpdate"));
    btnOnlineUpdate->setToolTip(QStringLiteral("Artikel über das Internet aktualisieren"));
    btnImport = new QPushButton(QStringLiteral("Import"));
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setToolTip(QStringLiteral("Artikel aus einer Datei importieren"));
    btnStaffelPreise = new QPushButton(QStringLiteral("Staffelpreise"));
    btnStaffelPreise->setObjectName(QStringLiteral("btnStaffelPreise"));
    buttons->addWidget(btnOnlineUpdate);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnStaffelPreise);
    auto *head = new QHBoxLayout;
    head->addLayout(top, 1);
    head->addLayout(buttons);
    layout->addLayout(head);

    grdArtikel = new QTableView;
    grdArtikel->setObjectName(QStringLiteral("grdArtikel"));
    // The adapter gets the address of m_rows, so Refresh can refill the vector in place and only
    // has to report the change.
    m_adapter = new TArtikelGridAdapter(&m_rows, this);
    m_adapter->SetEditable(true);
    grdArtikel->setModel(m_adapter);
    grdArtikel->verticalHeader()->hide();
    grdArtikel->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdArtikel->setSelectionMode(QAbstractItemView::SingleSelection);
    grdArtikel->horizontalHeader()->setSectionResizeMode(TArtikelGridAdapter::ColName, QHeaderView::Stretch);
    // The number's column as wide as its title or its longest number.
    grdArtikel->horizontalHeader()->setSectionResizeMode(TArtikelGridAdapter::ColNummer, QHeaderView::ResizeToContents);
    // The price typed in its cell as the dealer types it (a decimal comma or a point).
    grdArtikel->setItemDelegateForColumn(TArtikelGridAdapter::ColPreis, new TNumberBoxDelegate(2, grdArtikel));
    layout->addWidget(grdArtikel, 1);

    connect(btnImport, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnImportClick(); }); });
    connect(btnOnlineUpdate, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOnlineUpdateClick(); }); });
    connect(btnStaffelPreise, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnStaffelPreiseClick(); }); });
    connect(grdArtikel, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double tap on a cell the dealer types into opens its box, not the tiers.
        if (index.flags() & Qt::ItemIsEditable)
            return;
        RunGuarded([this] { grdArtikelTableView1DblClick(); });
    });
    // setModel creates the selection model, so this connection has to come after it. A later
    // setModel would leave the connection on the old selection model.
    connect(grdArtikel->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { grdArtikelTableView1FocusedRecordChanged(); });
}

TFraConfigArtikel::~TFraConfigArtikel() = default;

void TFraConfigArtikel::LoadSettings(const TArtikelKatalog &katalog)
{
    m_list = katalog.GetArtikelList(); // deep copies
    // An empty group list later tells SaveSettings to keep the catalogue's own groups.
    m_groups.clear();
    m_imported = false;
    m_lineDefaults.clear();
    // A product line the catalogue lacks gets no entry. FillDefaultChoice then leaves its box
    // empty, and SaveSettings skips it.
    for (const QString &id : {TProduktLinie::IdTarrmek(), TProduktLinie::IdTarrowin()}) {
        if (const TProduktLinie *line = katalog.FindProduktLinie(id))
            m_lineDefaults.emplace_back(id, line->DefaultArtikel);
    }
    Refresh();
    UpdateDefaultArtikelChoices();
    UpdateControlState();
}

void TFraConfigArtikel::Refresh()
{
    m_rows.clear();
    for (int i = 0; i < m_list.Count(); ++i)
        m_rows.push_back(m_list.GetItem(i));
    // Articles with the same number text compare as equal and keep the order they have in m_list.
    std::stable_sort(m_rows.begin(), m_rows.end(), NumberLess);
    m_adapter->DataChanged();
}

void TFraConfigArtikel::FillDefaultChoice(QComboBox *box, const QString &lineId)
{
    box->clear();
    const auto line = std::find_if(m_lineDefaults.begin(), m_lineDefaults.end(),
                                   [&](const auto &l) { return l.first == lineId; });
    if (line == m_lineDefaults.end())
        return; // the master has no such product line
    for (const TArtikel *a : m_rows) {
        // The box shows the name but carries the number as item data, which is what SaveSettings
        // writes as the default article. System articles are not offered.
        if (a->ProduktLinie().Id == lineId && !a->System)
            box->addItem(a->Name, a->Number);
    }
    // findData gives -1 when the default is not among the articles offered. The box then stands
    // empty, and SaveSettings leaves the catalogue's default for this line as it is instead of
    // clearing it.
    box->setCurrentIndex(box->findData(line->second));
}

void TFraConfigArtikel::UpdateDefaultArtikelChoices()
{
    FillDefaultChoice(cbxTarrmek, TProduktLinie::IdTarrmek());
    FillDefaultChoice(cbxTarrowin, TProduktLinie::IdTarrowin());
}

void TFraConfigArtikel::SaveSettings(TArtikelKatalog &katalog) const
{
    if (m_imported) {
        // The import replaced the list: what the old file held but the station
        // refused goes with it. Groups change only when the import brought some.
        katalog.ReplaceByImport(m_list, m_groups.empty() ? katalog.Gruppen() : m_groups);
    } else {
        // Records the station refused stay in the file as they are.
        katalog.SetArtikelList(m_list);
    }
    const std::pair<QComboBox *, QString> choices[] = {{cbxTarrmek, TProduktLinie::IdTarrmek()},
                                                       {cbxTarrowin, TProduktLinie::IdTarrowin()}};
    for (const auto &[box, id] : choices) {
        if (box->currentIndex() < 0)
            continue;
        if (TProduktLinie *line = katalog.ProduktLinieForEdit(id))
            line->DefaultArtikel = box->currentData().toString();
    }
}

// Takes the grid's row directly as an index into m_rows, which holds only while no sorting proxy
// sits between the two. The pointer leads into m_list, so it must not be kept across LoadSettings
// or an import.
TArtikel *TFraConfigArtikel::FocusedArtikel() const
{
    const QModelIndex current = grdArtikel->currentIndex();
    if (!current.isValid() || current.row() >= int(m_rows.size()))
        return nullptr;
    return m_rows[std::size_t(current.row())];
}

void TFraConfigArtikel::UpdateControlState()
{
    const TArtikel *a = FocusedArtikel();
    btnStaffelPreise->setEnabled(a && a->HasStaffelPreise());
}

void TFraConfigArtikel::grdArtikelTableView1FocusedRecordChanged()
{
    UpdateControlState();
}

void TFraConfigArtikel::ImportFile(const QString &fileName)
{
    TConfigServices::Current().importArtikel(fileName, m_list, m_groups);
    // Set only once the importer has returned. If it raises, the flag, the rows and the choices
    // all stay as they were, and a later SaveSettings does not treat the list as replaced.
    m_imported = true;
    Refresh();
    UpdateDefaultArtikelChoices();
    UpdateControlState();
    MessageDlg(QStringLiteral("Artikel erfolgreich importiert."), TMsgDlgType::Information, mbOK);
}

void TFraConfigArtikel::btnImportClick()
{
    const auto chosen = TConfigServices::Current().chooseFile(window(), QString(), {QStringLiteral(".xml")});
    if (chosen)
        ImportFile(*chosen);
}

// Fetches the article archive into the update directory, has it unpacked and passes
// artikelstamm.xml to ImportFile, the same path a file chosen by hand takes. The XML file is
// removed after success, after an abort and after an error alike.
void TFraConfigArtikel::btnOnlineUpdateClick()
{
    TApplicationSettings &settings = TApplicationSettings::Instance();
    const QString updateDir = settings.GetUpdateDirectory();
    const QString xml = QDir(updateDir).filePath(QStringLiteral("artikelstamm.xml"));
    auto status = std::make_unique<TFrmStatus>(window());
    status->setObjectName(QStringLiteral("FrmArtikelUpdateStatus"));
    try {
        status->SetTitle(QStringLiteral("Artikel aktualisieren"));
        status->SetStatusText(QStringLiteral("Download der Daten"));
        status->show();
        // repaint draws at once instead of waiting for the event loop, so the text is visible
        // before the work begins.
        status->repaint();
        const TSystemSettings &system = settings.SystemSettings();
        TApplicationUrlBuilder builder;
        // GetFirstServer is asked only when the list has an entry; without a server the host is
        // empty.
        builder.Build(system.Servers.empty() ? QString() : system.GetFirstServer().Host, system.Urls().Articles,
                      TApplicationUrlBuilder::pbVersion | TApplicationUrlBuilder::pbDist | TApplicationUrlBuilder::pbZnr
                          | TApplicationUrlBuilder::pbHnr);
        TSettingFileOnlineUpdater updater(updateDir, TApplicationSettings::GetHomeDir(),
                                          [&settings](THttpClient &client) { settings.ConfigureHttp(client); });
        // The download serves only as input for ImportFile, which fills the page's copies; the
        // catalogue is not touched before SaveSettings.
        updater.Install = false;
        updater.Extract = true;
        const QString url = builder.Url();
        // The lambda refers to local variables, which works because RunOffUiThread returns only
        // after the work has ended. An error in the work is raised again here and so reaches the
        // handlers below.
        RunOffUiThread([&] { updater.Execute(QStringLiteral("artikelstamm.zip"), url, true); });
        // The status window has to go before ImportFile shows its success message.
        status.reset();
        ImportFile(xml);
        QFile::remove(xml);
    } catch (const EAbort &) {
        // An abort is caught ahead of the general handler so that it passes on unchanged and is
        // not reported as a failed update.
        QFile::remove(xml);
        throw;
    } catch (const std::exception &e) {
        // Closed first, so that the status window does not stay up beside the error message.
        status.reset();
        QFile::remove(xml);
        // a download given up because the lab fell silent says so; the
        // articles in use stay as they are
        QString message = QStringLiteral("Es ist ein Fehler beim Online Update aufgetreten.");
        if (THttpClient::IsSilentReply(e))
            message += QStringLiteral("\r\n\r\n") + THttpClient::SilentReplyText()
                + QStringLiteral(" Die bisherigen Artikel bleiben erhalten.");
        HandleException(message, e, 0, true);
    }
}

void TFraConfigArtikel::btnStaffelPreiseClick()
{
    TArtikel *a = FocusedArtikel();
    // The disabled button alone is not enough: a double click on a row also leads here, whatever
    // state the button is in.
    if (!a || !a->HasStaffelPreise())
        return;
    // The dialog gets a pointer into m_list, so what it changes there belongs to the page's copy
    // and reaches the catalogue only with SaveSettings.
    TFrmConfigArtikelStaffelPreise dlg(a, window());
    dlg.exec();
}

void TFraConfigArtikel::grdArtikelTableView1DblClick()
{
    btnStaffelPreiseClick();
}

} // namespace pelvaro
