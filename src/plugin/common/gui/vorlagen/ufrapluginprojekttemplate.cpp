/*
 * Shows the catalogue's project templates as tiles that can be filtered, sorted, installed,
 * updated, opened and deleted. LoadTemplates joins two sources kept between calls, the catalogue
 * (m_catalogue) and the scan of the template folder (m_scan); a reload drops both, while sorting
 * and filtering reuse them. Taps and menu entries work on the id stored in the tile, not on its
 * row. Downloads go through configure and then runTransfer, which keeps the screen alive while a
 * thread works. After a change to the folder m_scan is stale until LoadTemplates(true).
 */
#include "ufrapluginprojekttemplate.h"

#include "business/settings/upluginsusersettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/vorlagen/upluginprojektdefinitionthemereference.h"
#include "plugin/common/vorlagen/upluginprojekttemplatecrawler.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedefinitionrepository.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedownloader.h"
#include "plugin/common/vorlagen/upluginprojekttemplatenames.h"
#include "system/net/uhttpclient.h"
#include "system/uplatform.h"
#include "system/platform/uopenurl.h"
#include "system/text/unumbers.h"
#include "system/ulogfile.h"
#include "ufrmpluginprojekttemplateelementsuseddlg.h"
#include "ufrmpluginprojekttemplateloaddeletecontroller.h"
#include "ufrapluginprojekttemplatedetail.h"
#include "business/settings/uapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"

#include <QActionGroup>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace pelvaro {

namespace {

using TemplateTileFrame = TFraPluginProjektTemplateDetail;
constexpr int RoleId = TemplateTileFrame::RoleId;
constexpr int RoleState = TemplateTileFrame::RoleState;
constexpr int RoleInfoUrl = TemplateTileFrame::RoleInfoUrl;

bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"));
}

QPixmap thumbnail(const QString &file)
{
    QPixmap canvas(90, 90);
    canvas.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&canvas);
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // The size is asked for before any pixel is decoded, so an image over 20000 pixels a side is
    // turned away early and others are scaled while being read. A picture of 1800 x 1200 becomes
    // 90 x 60 and is drawn at (0, 15). The box is square, so a picture the reader turns by its
    // orientation still fits.
    const QSize size = reader.size();
    if (QFileInfo(file).isFile() && size.isValid() && size.width() <= 20000 && size.height() <= 20000) {
        reader.setScaledSize(size.scaled(90, 90, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (!image.isNull()) {
            p.drawImage((90 - image.width()) / 2, (90 - image.height()) / 2, image);
            // The painter has to let go of the pixmap before it is returned; being declared after
            // the canvas, it would otherwise still be active at that moment.
            p.end();
            return canvas;
        }
    }
    p.drawText(5, 40, QStringLiteral("Keine Vorschau"));
    p.end();
    return canvas;
}

// The title of the plug-in's product category, else its id.
QString kategorieTitle(const QString &id)
{
    if (!TApplicationSettings::HasInstance())
        return id;
    // The running application may use another settings class; the id is then shown in place of a
    // title.
    auto *root = dynamic_cast<TPluginApplicationSettings *>(&TApplicationSettings::Instance());
    if (!root)
        return id;
    try {
        for (const TPluginProduktKategorie *category : root->PluginSettings().GetProduktKategorien())
            if (category->Id.compare(id, Qt::CaseInsensitive) == 0)
                return category->Title;
    } catch (const std::exception &) {
        // a root without its catalogue: the id stands for the title
    }
    return id;
}

} // namespace

TFraPluginProjektTemplate::TFraPluginProjektTemplate(QWidget *parent, const QString &folder)
    : QWidget(parent),
      m_folder(folder.isEmpty() ? TPluginApplicationSettings::Instance().GetProjectTemplateDirectory() : folder)
{
    setObjectName(QStringLiteral("FraPluginProjektTemplate"));
    // File names such as the preview image's are appended to m_folder directly, so it has to end
    // in a slash.
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
    // The frame stands on the tab's light face: its texts are dark, or they vanish in it.
    setStyleSheet(QStringLiteral("QLabel, QComboBox, QComboBox QAbstractItemView { color: %1; }")
                      .arg(KioskLook::Colour(KioskLook::TColourRole::TextOnLight).name()));
    const QFont font(QStringLiteral("DejaVu Sans"), 14);
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    lblKategorie = new QLabel(QStringLiteral("Themenbereich"), this);
    cbxKategorie = new QComboBox(this);
    cbxKategorie->setObjectName(QStringLiteral("cbxKategorie"));
    btnRefresh = new QPushButton(QStringLiteral("Vorlagen aktualisieren"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(QStringLiteral("Vorlagen aktualisieren"));
    for (QWidget *w : std::initializer_list<QWidget *>{lblKategorie, cbxKategorie, btnRefresh}) {
        w->setFont(font);
        w->setMinimumHeight(TKioskDialog::MinButtonHeight);
    }
    header->addWidget(lblKategorie);
    header->addWidget(cbxKategorie, 1);
    header->addWidget(btnRefresh);
    layout->addLayout(header);

    lvwTemplate = new QListWidget(this);
    lvwTemplate->setObjectName(QStringLiteral("lvwTemplate"));
    lvwTemplate->setViewMode(QListView::IconMode);
    lvwTemplate->setIconSize(QSize(90, 90));
    lvwTemplate->setGridSize(TFraPluginProjektTemplateDetail::TileSize() + QSize(8, 8));
    lvwTemplate->setUniformItemSizes(true);
    lvwTemplate->setResizeMode(QListView::Adjust);
    lvwTemplate->setMovement(QListView::Static);
    lvwTemplate->setWordWrap(true);
    m_tile = new TFraPluginProjektTemplateDetail(lvwTemplate);
    m_tile->LoadImages(TApplicationSettings::GetApplicationDirectory());
    // The action waits for the next turn of the event loop because it may reload the list, which
    // deletes the item whose tap is still being handled. The id is copied out first, as the index
    // does not survive such a reload.
    m_tile->OnStatusClick = [this](const QModelIndex &index, int kind) {
        // select the tile first, as a tap on it would
        lvwTemplate->setCurrentRow(index.row());
        const QString id = index.data(RoleId).toString();
        QTimer::singleShot(0, this, [this, id, kind] { tileAction(id, kind); });
    };
    m_tile->OnInfoClick = [this](const QModelIndex &index) {
        // ShowInfo reads the current item, so the tapped tile has to become current first.
        lvwTemplate->setCurrentRow(index.row());
        ShowInfo();
    };
    lvwTemplate->setItemDelegate(m_tile);
    lvwTemplate->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwTemplate->setContextMenuPolicy(Qt::CustomContextMenu);
    lvwTemplate->setFont(font);
    layout->addWidget(lvwTemplate, 1);

    mnuTemplate = new QMenu(this);
    QMenu *vorlage = mnuTemplate->addMenu(QStringLiteral("Vorlage"));
    mnuTemplateItemOpen = vorlage->addAction(QStringLiteral("Öffnen"));
    mnuTemplateItemDownload = vorlage->addAction(QStringLiteral("Installieren"));
    mnuTemplateItemUpdate = vorlage->addAction(QStringLiteral("Aktualisieren"));
    mnuTemplateItemDelete = vorlage->addAction(QStringLiteral("Löschen"));
    mnuTemplateItemInfo = vorlage->addAction(QStringLiteral("Informationen anzeigen"));
    QMenu *sort = mnuTemplate->addMenu(QStringLiteral("Sortierung"));
    // The group makes its checkable actions exclude each other, so exactly one sort order is in
    // force once the default below is checked.
    auto *sortGroup = new QActionGroup(this);
    mnuTemplateSortName = sort->addAction(QStringLiteral("Name"));
    mnuTemplateSortRelease = sort->addAction(QStringLiteral("Erscheinungsdatum"));
    mnuTemplateSortDownload = sort->addAction(QStringLiteral("Downloaddatum"));
    for (QAction *a : {mnuTemplateSortName, mnuTemplateSortRelease, mnuTemplateSortDownload}) {
        a->setCheckable(true);
        sortGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this] { LoadTemplates(false); });
    }
    // setChecked does not raise triggered, so the default is set without loading anything. The
    // constructor leaves the list empty; the first LoadTemplates call belongs to the owner.
    mnuTemplateSortName->setChecked(true);
    QMenu *columns = mnuTemplate->addMenu(QStringLiteral("Spalten"));
    mnuTemplateColumnsSource = columns->addAction(QStringLiteral("Herkunft"));
    mnuTemplateColumnsSource->setCheckable(true);
    connect(mnuTemplateColumnsSource, &QAction::triggered, this, [this] { LoadTemplates(false); });
    QMenu *view = mnuTemplate->addMenu(QStringLiteral("Ansicht"));
    auto *viewGroup = new QActionGroup(this);
    mnuTemplateDisplayAll = view->addAction(QStringLiteral("Alle"));
    mnuTemplateDisplayInstalled = view->addAction(QStringLiteral("nur bereits installierte"));
    mnuTemplateDisplayNotInstalled = view->addAction(QStringLiteral("nur nicht installierte"));
    for (QAction *a : {mnuTemplateDisplayAll, mnuTemplateDisplayInstalled, mnuTemplateDisplayNotInstalled}) {
        a->setCheckable(true);
        viewGroup->addAction(a);
        // Unlike a new sort order, a change of view is also announced by Reload, with false
        // because the folder itself has not changed.
        connect(a, &QAction::triggered, this, [this] { emit Reload(false); LoadTemplates(false); });
    }
    mnuTemplateDisplayAll->setChecked(true);

    // Last stop for exceptions from DeleteTemplate, which passes all of them on: they must not
    // travel from a slot into Qt's event loop. EAbort ends quietly, anything else is logged with
    // its chain and reported.
    auto guarded = [this](const std::function<void()> &action) {
        try {
            action();
        } catch (const EAbort &) {
            // the customer was told, or chose so
        } catch (const std::exception &e) {
            LogError(ExceptionChainText(e));
            MessageDlg(QStringLiteral("Fehler beim Löschen der Projektvorlage."), TMsgDlgType::Error, mbOK);
        }
    };
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // activated is raised by the user's choice alone, so refilling the box inside LoadTemplates
    // cannot start another load.
    connect(cbxKategorie, &QComboBox::activated, this, [this] { LoadTemplates(false); });
    connect(lvwTemplate, &QListWidget::itemDoubleClicked, this, [this] { OpenTemplate(); });
    connect(lvwTemplate, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // A press beside the tiles leaves the current tile as it was, and the menu then refers to
        // that one. updateMenu has to run after this selection and before the popup, since the
        // entries depend on the current tile.
        if (QListWidgetItem *item = lvwTemplate->itemAt(p))
            lvwTemplate->setCurrentItem(item);
        updateMenu();
        mnuTemplate->popup(lvwTemplate->viewport()->mapToGlobal(p));
    });
    connect(mnuTemplateItemOpen, &QAction::triggered, this, [this] { OpenTemplate(); });
    connect(mnuTemplateItemInfo, &QAction::triggered, this, [this] { ShowInfo(); });
    connect(mnuTemplateItemDownload, &QAction::triggered, this, [this] { tileAction(selectedId(), 0); });
    connect(mnuTemplateItemUpdate, &QAction::triggered, this, [this] { tileAction(selectedId(), 1); });
    connect(mnuTemplateItemDelete, &QAction::triggered, this, [this, guarded] { guarded([this] { DeleteTemplate(); }); });
}

TFraPluginProjektTemplate::~TFraPluginProjektTemplate() = default;

void TFraPluginProjektTemplate::Clear()
{
    lvwTemplate->clear();
}

int TFraPluginProjektTemplate::TileCount() const
{
    return lvwTemplate->count();
}

// Gives the tile's state flags, or -1 without a tile. As -1 has all bits set, a flag test on the
// result makes sense only for an id that has a tile; updateMenu takes its id from the current one.
int TFraPluginProjektTemplate::TileState(const QString &id) const
{
    for (int i = 0; i < lvwTemplate->count(); ++i) {
        if (lvwTemplate->item(i)->data(RoleId).toString() == id)
            return lvwTemplate->item(i)->data(RoleState).toInt();
    }
    return -1;
}

// An id that has no tile, for instance because the filter hides it, leaves the selection
// unchanged.
void TFraPluginProjektTemplate::SelectTemplate(const QString &id)
{
    for (int i = 0; i < lvwTemplate->count(); ++i) {
        if (lvwTemplate->item(i)->data(RoleId).toString() == id)
            lvwTemplate->setCurrentRow(i);
    }
}

QString TFraPluginProjektTemplate::selectedId() const
{
    const QListWidgetItem *item = lvwTemplate->currentItem();
    return item ? item->data(RoleId).toString() : QString();
}

QString TFraPluginProjektTemplate::GetSelectedTemplateId() const
{
    // The id noted by OpenTemplate goes before the current tile, so selecting another tile
    // afterwards does not change the answer.
    return m_openedId.isEmpty() ? selectedId() : m_openedId;
}

bool TFraPluginProjektTemplate::isInstalled(const QString &id) const
{
    // Before the first load there is no scan, and everything counts as not installed.
    return m_scan && !id.isEmpty() && m_scan->GetTemplateEntry(id, true);
}

bool TFraPluginProjektTemplate::HasInstalledSelection() const
{
    return isInstalled(selectedId());
}

void TFraPluginProjektTemplate::updateMenu()
{
    const QString id = selectedId();
    const bool installed = isInstalled(id);
    mnuTemplateItemOpen->setEnabled(!id.isEmpty());
    mnuTemplateItemDelete->setEnabled(installed);
    // An installed template shows the update entry, enabled only if its tile carries the update
    // flag; one that is not installed shows the install entry instead. Without a selection neither
    // is visible.
    mnuTemplateItemUpdate->setVisible(installed);
    mnuTemplateItemUpdate->setEnabled(installed && (TileState(id) & TemplateTiles::tsUpdate));
    mnuTemplateItemDownload->setVisible(!id.isEmpty() && !installed);
    const QListWidgetItem *item = lvwTemplate->currentItem();
    mnuTemplateItemInfo->setVisible(item && isWebAddress(item->data(RoleInfoUrl).toString()));
}

void TFraPluginProjektTemplate::fillKategorien()
{
    // The choice is kept by category id, not by row, because a new catalogue may list the
    // categories in another order. If the id is gone, the first entry is taken.
    const QString remembered = cbxKategorie->currentData().toString();
    const QSignalBlocker block(cbxKategorie);
    cbxKategorie->clear();
    QList<QPair<QString, const TPluginProjektTemplateKategorie *>> items;
    m_catalogue->FillKategorien(items, true);
    for (const auto &item : items)
        cbxKategorie->addItem(item.first, item.second->Id);
    const int index = cbxKategorie->findData(remembered);
    cbxKategorie->setCurrentIndex(index >= 0 ? index : 0);
}

// Rebuilds the tiles from the catalogue and the scan. With reload false both are reused if
// present, so a new sort order or filter costs neither a download nor a folder scan; with true
// both are read again, and the catalogue may be fetched first. Errors leave as
// "<class>.LoadTemplates".
void TFraPluginProjektTemplate::LoadTemplates(bool reload)
{
    try {
        // Has to be read before Clear, which removes the current item along with the tiles.
        const QString selected = selectedId();
        Clear();
        if (reload) {
            m_catalogue.reset();
            m_scan.reset();
        }
        if (!m_catalogue) {
            // The callback, if set, replaces the user settings as the source of the time. Without
            // callback and user the date is invalid, which stands for no known update.
            const QDateTime last = GetLastCatalogueUpdate ? GetLastCatalogueUpdate() : [] {
                auto *user = TPluginApplicationSettings::Instance().GetPluginUserSettings();
                return user ? user->UpdatedProjectTemplateDefinition : QDateTime();
            }();
            if (TemplateTiles::CatalogueUpdateDue(last, Services::Now(), m_catalogueUpdateFailed)) {
                if (UpdateCatalogue()) {
                    // The time is stored only after a successful fetch, in the same place it was
                    // read from. A failure is kept in m_catalogueUpdateFailed instead and takes
                    // part in the next decision until Refresh clears it.
                    if (SetLastCatalogueUpdate)
                        SetLastCatalogueUpdate(Services::Now());
                    else if (auto *user = TPluginApplicationSettings::Instance().GetPluginUserSettings())
                        user->UpdatedProjectTemplateDefinition = Services::Now();
                } else {
                    m_catalogueUpdateFailed = true;
                }
            }
            try {
                m_catalogue = CreateSettings<TPluginProjektTemplateDefinitionRepository>(m_folder);
            } catch (const std::exception &e) {
                // a damaged catalogue shows no tiles; the next fetch replaces it
                LogError(ExceptionChainText(e));
                m_catalogue = std::make_unique<TPluginProjektTemplateDefinitionRepository>(m_folder);
            }
        }
        if (!m_scan) {
            m_scan = std::make_unique<TPluginProjektTemplateCrawler>();
            m_scan->Execute(m_folder);
        }
        fillKategorien();
        // Read after the box has been refilled, since fillKategorien may have fallen back to
        // another category than the one chosen before.
        m_filter.KategorieId = cbxKategorie->currentData().toString();
        m_filter.Ansicht = mnuTemplateDisplayInstalled->isChecked()      ? TTemplateAnsicht::Installed
                           : mnuTemplateDisplayNotInstalled->isChecked() ? TTemplateAnsicht::NotInstalled
                                                                         : TTemplateAnsicht::All;
        // d points into m_catalogue, so the catalogue must not be replaced while these entries are
        // in use. download stays invalid for a template that is not installed.
        struct TileData { const TPluginProjektTemplateDefinition *d; QDateTime download; int state; };
        std::vector<TileData> tiles;
        for (const auto &d : m_catalogue->GetTemplates()) {
            const TPluginProjektTemplateEntry *entry = m_scan->GetTemplateEntry(d->Id, true);
            if (!TemplateTiles::IsShown(*d, m_filter, entry != nullptr))
                continue;
            tiles.push_back({d.get(), entry ? entry->Date : QDateTime(),
                             TemplateTiles::State(*d, entry, mnuTemplateColumnsSource->isChecked())});
        }
        // Both dates sort newest first, the title ascending without regard to case. An invalid
        // date counts as older than any valid one, so by download date the templates not installed
        // come last; equal entries keep the catalogue's order.
        std::stable_sort(tiles.begin(), tiles.end(), [this](const TileData &a, const TileData &b) {
            if (mnuTemplateSortRelease->isChecked())
                return a.d->ReleaseDate > b.d->ReleaseDate;
            if (mnuTemplateSortDownload->isChecked())
                return a.download > b.download;
            return a.d->Title.compare(b.d->Title, Qt::CaseInsensitive) < 0;
        });
        for (const TileData &t : tiles) {
            // the tile's status symbol says what its hint says
            const QString status = (t.state & TemplateTiles::tsNotInstalled) ? QStringLiteral("Nicht installiert")
                                   : (t.state & TemplateTiles::tsUpdate) ? QStringLiteral("Neuere Version verfügbar")
                                                                         : QStringLiteral("Bereits installiert");
            // Giving the list as parent appends the item and hands over its ownership, so the
            // tiles appear in the sorted order. The delegate gets what it draws from the roles set
            // below.
            auto *item = new QListWidgetItem(t.d->Title, lvwTemplate);
            item->setData(Qt::ToolTipRole, t.d->Title + QStringLiteral(" – ") + status);
            item->setData(RoleId, t.d->Id);
            item->setData(RoleState, t.state);
            item->setData(TemplateTileFrame::RoleTitle, t.d->Title);
            item->setData(RoleInfoUrl, t.d->InfoUrl);
            item->setData(TemplateTileFrame::RoleRelease, t.d->ReleaseDate);
            item->setData(TemplateTileFrame::RoleDownload, t.download);
            item->setData(TemplateTileFrame::RoleSize, qint64(t.d->Size));
            item->setData(TemplateTileFrame::RolePages, t.d->Pages);
            item->setData(TemplateTileFrame::RoleKategorie, kategorieTitle(t.d->ProduktKategorie));
            item->setData(TemplateTileFrame::RoleThumbnail, thumbnail(m_folder + t.d->PreviewImage));
            item->setData(Qt::AccessibleDescriptionRole, status);
        }
        SelectTemplate(selected);
    } catch (const std::exception &e) {
        throw CreateFmt("%s.LoadTemplates", e, ClassName());
    }
}

// Gives a downloader its server, path, identity and network settings before runTransfer starts it.
// ConfigureDownloader, if set, takes over the whole job, and nothing is read from the application
// settings.
void TFraPluginProjektTemplate::configure(TPluginProjektTemplateAbstractDownloader &downloader)
{
    if (ConfigureDownloader) {
        ConfigureDownloader(downloader);
        return;
    }
    // Everything the worker needs is read here, on this thread.
    const TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    const TSystemSettings &system = root.GetSystemSettings();
    // Without a configured server the host stays empty, as there is no first server to ask.
    downloader.Host = system.Servers.empty() ? QString() : system.GetFirstServer().Host;
    downloader.Path = system.Urls().PluginProjectTemplate;
    downloader.Identity = TPluginApplicationUrlBuilder::CurrentIdentity();
    // The settings are applied once to a model client, from which the worker's clients copy
    // timeouts, CA file and proxy. The callable shares ownership of the model, so it remains
    // usable after this method has returned.
    auto model = std::make_shared<THttpClient>();
    root.ConfigureHttp(*model);
    downloader.ConfigureClient = [model](THttpClient &client) {
        client.ConnectTimeout = model->ConnectTimeout;
        client.ReadTimeout = model->ReadTimeout;
        client.CaFile = model->CaFile;
        if (model->HasProxy())
            client.SetProxy(model->Proxy());
    };
}

namespace {

// A download given up because the lab fell silent says so; what is installed
// stays as it was.
QString SilenceNote(const std::exception &e)
{
    // For other failures the note is empty, so callers can append it to their message without a
    // test.
    if (!THttpClient::IsSilentReply(e))
        return QString();
    return QStringLiteral("\r\n\r\n") + THttpClient::SilentReplyText()
        + QStringLiteral(" Die installierten Projektvorlagen bleiben unverändert.");
}

} // namespace

// Runs work on a second thread while a local event loop on this one keeps the status window and
// its cancel button responding. It returns only when the thread has ended, and raises the worker's
// exception here, so callers handle errors as if the work had run directly.
void TFraPluginProjektTemplate::runTransfer(TPluginProjektTemplateAbstractDownloader &downloader,
                                            const QString &title, const std::function<void()> &work)
{
    // Shared by the button's handler and the downloader, and atomic because this thread sets it
    // while the worker may be reading it. Cancelling is only a request: the window stays until
    // work returns or throws.
    auto token = std::make_shared<std::atomic<bool>>(false);
    downloader.SetCancelToken(token);
    auto *status = new TFrmPluginStatus(window());
    // Closing the window must not delete it, as progress calls and the code after the loop still
    // use it; deleteLater below ends its life.
    status->setAttribute(Qt::WA_DeleteOnClose, false);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), status);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setMinimumHeight(TKioskDialog::MinButtonHeight);
    if (status->layout())
        status->layout()->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, status, [token, this] {
        token->store(true);
        m_cancel->setEnabled(false);
    });
    m_status = status;
    // Modal while the transfer runs: the rest of the screen takes no press, Abbrechen does.
    status->setWindowModality(Qt::ApplicationModal);
    status->ShowStatus(title, QString());
    status->ShowCentered();
    // Called on the worker thread, where widgets must not be touched, so the update is queued to
    // the window's thread. Kind 2 shows "Backup"; a kind outside 0 to 3, such as 7, shows an empty
    // text.
    downloader.OnProgress = [status](int kind, int percent) {
        static const char *const texts[] = {"", "Download", "Backup", "Installation"};
        const QString text = QString::fromUtf8(texts[kind >= 0 && kind <= 3 ? kind : 0]);
        QMetaObject::invokeMethod(status, [status, text, percent] {
            status->SetStatus(text);
            status->SetProgress(percent);
        }, Qt::QueuedConnection);
    };
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving a std::thread would end the program, so it is stored and raised
            // again after the join.
            failure = std::current_exception();
        }
        // Queued rather than called directly: if the work ends before loop.exec() has started, the
        // quit waits in the queue and still ends the loop. A direct call would then be lost and
        // the wait would not end.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker refers to failure, loop and work on this stack, so it must have ended before they
    // are read or go out of scope.
    worker.join();
    // The callback holds the raw window pointer, and the downloader outlives the window, so it is
    // taken away before the window goes.
    downloader.OnProgress = nullptr;
    m_status = nullptr;
    m_cancel = nullptr;
    status->hide();
    status->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
}

// Turns a failure into a message and false, so that LoadTemplates can go on with the catalogue
// already on disk.
bool TFraPluginProjektTemplate::UpdateCatalogue()
{
    TPluginProjektTemplateDefinitionDownloader downloader(m_folder);
    configure(downloader);
    try {
        runTransfer(downloader, QStringLiteral("Aktualisieren der Projektvorlagen"), [&] { downloader.Execute(); });
        return true;
    } catch (const std::exception &e) {
        LogError(ExceptionChainText(e));
        MessageDlg(QStringLiteral("Es ist ein Problem beim Aktualisieren der Projektvorlagen aufgetreten. Stellen Sie "
                                  "sicher, dass Sie mit dem Internet verbunden sind.")
                       + SilenceNote(e),
                   TMsgDlgType::Error, mbOK);
        return false;
    }
}

bool TFraPluginProjektTemplate::InstallTemplate(const QString &id, bool fireReload)
{
    const TPluginProjektTemplateDefinition *definition = m_catalogue ? m_catalogue->GetTemplate(id, true) : nullptr;
    // An id the catalogue does not know is still passed to the downloader, with 0 as its size.
    const std::int64_t size = definition ? definition->Size : 0;
    TPluginProjektTemplateDownloader downloader(m_folder);
    configure(downloader);
    bool ok = false;
    try {
        runTransfer(downloader, QStringLiteral("Vorlage downloaden"), [&] { downloader.Execute(id, size); });
        m_templatesChanged = true;
        ok = true;
    } catch (const std::exception &e) {
        LogError(ExceptionChainText(e));
        MessageDlg(QStringLiteral("Fehler beim Installieren der Projektvorlage.") + SilenceNote(e), TMsgDlgType::Error,
                   mbOK);
    }
    // When asked for, the reload also follows a failed download. tileAction and OpenTemplate pass
    // false: the first reloads by itself after success, the second goes straight on to Open.
    if (fireReload) {
        emit Reload(true);
        LoadTemplates(true);
    }
    return ok;
}

// Installing and updating are the same work here, a download of the template, so both kinds take
// the same path. The id is selected again at the end, even if the list was rebuilt in between.
void TFraPluginProjektTemplate::tileAction(const QString &id, int kind)
{
    if (id.isEmpty())
        return;
    // One installed entry can hold several templates. The download is refused if the open
    // project's template is among them, since its files would be replaced while in use.
    const TPluginProjektTemplateEntry *entry = m_scan ? m_scan->GetTemplateEntry(id, true) : nullptr;
    if (entry && !m_openTemplateId.isEmpty() && entry->HasTemplate(m_openTemplateId)) {
        MessageDlg(QStringLiteral("Die Vorlage kann nicht aktualisiert werden wenn ein Projekt geöffnet ist."),
                   TMsgDlgType::Warning, mbOK);
        return;
    }
    Q_UNUSED(kind);
    const QString keep = id;
    if (InstallTemplate(keep, false))
        LoadTemplates(true);
    SelectTemplate(keep);
}

void TFraPluginProjektTemplate::OpenTemplate()
{
    const QString id = selectedId();
    if (id.isEmpty())
        return;
    // A template that is missing is installed first. If that fails, InstallTemplate has already
    // told the customer, so nothing more is shown and Open is not raised.
    if (!isInstalled(id) && !InstallTemplate(id, false))
        return;
    // Set before the signal, so that a receiver calling GetSelectedTemplateId gets this id.
    m_openedId = id;
    emit Open();
}

bool TFraPluginProjektTemplate::ShowInfo()
{
    const QListWidgetItem *item = lvwTemplate->currentItem();
    const QString url = item ? item->data(RoleInfoUrl).toString() : QString();
    // A tile without an address is an ordinary case and returns false silently; any other text
    // that fails the test is logged as well.
    if (!isWebAddress(url)) {
        if (!url.isEmpty())
            LogWarning(Format("%s.ShowInfo: '%s' is no web address, not opened", ClassName(), url));
        return false;
    }
    return TOpenUrl::Open(QUrl(url, QUrl::StrictMode));
}

// Asks for a fresh catalogue by wiping the time of the last update and the memory of a failed one.
// Both have to be reset before LoadTemplates, which bases its decision on them.
void TFraPluginProjektTemplate::Refresh()
{
    if (SetLastCatalogueUpdate)
        SetLastCatalogueUpdate(QDateTime());
    else if (auto *user = TPluginApplicationSettings::Instance().GetPluginUserSettings())
        user->UpdatedProjectTemplateDefinition = QDateTime();
    m_catalogueUpdateFailed = false;
    LoadTemplates(true);
}

// Returns normally if the template may go: no saved project uses its elements, other installed
// templates provide all those used, or the customer agreed to lose the rest. A refusal is raised
// as EAbort, which stops DeleteTemplate before anything is removed.
void TFraPluginProjektTemplate::checkTemplateReferenced(const QString &id)
{
    try {
        TPluginProjektTemplateEntry *entry = m_scan->GetTemplateEntry(id, false);
        TFrmPluginStatus status(window());
        status.ShowStatus(QStringLiteral("Projekt löschen"), QStringLiteral("Referenzen analyisieren"));
        TPluginProjektDefinitionThemeReferenceAnalyzer analyzer(m_folder, m_saveFolder);
        analyzer.OnProgress = [&status](int, int percent) { status.SetProgress(percent); };
        analyzer.Execute(*entry);
        if (!analyzer.HasReferences())
            return;
        status.SetStatus(QStringLiteral("Redundanzen überprüfen"));
        TPluginProjektDefinitionThemeReferenceRedundancyChecker checker;
        checker.Execute(analyzer.UsedElements(), *entry, *m_scan);
        // Hidden before the question below, so that the progress window does not stand in front of
        // the dialog.
        status.hide();
        if (checker.AllProvided())
            return;
        TFrmPluginProjektTemplateElementsUsedDlg dlg(window());
        if (dlg.ShowModal(checker.MissingElsewhere()) != TFrmPluginProjektTemplateElementsUsedDlg::mrYes)
            throw EAbort(QStringLiteral("Cancelled due to references"));
    } catch (const EAbort &) {
        // Has to be caught ahead of the general handler, which would wrap it in a new exception;
        // the caller could then no longer tell a refusal from an error.
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.CheckTemplateReferenced", e, ClassName());
    }
}

// Checks first and removes last: the selection must be installed, must not hold the open project's
// template, and must pass checkTemplateReferenced. Each failed check throws, so RemoveTemplate is
// reached only when all have passed.
void TFraPluginProjektTemplate::DeleteTemplate()
{
    try {
        const QString id = selectedId();
        if (!isInstalled(id)) {
            MessageDlg(QStringLiteral("Wählen Sie eine Vorlage aus."), TMsgDlgType::Information, mbOK);
            throw EAbort(QStringLiteral("Validate failed"));
        }
        const TPluginProjektTemplateEntry *entry = m_scan->GetTemplateEntry(id, false);
        if ((entry->HasTemplates() || entry->HasBorders()) && !m_openTemplateId.isEmpty()
            && entry->HasTemplate(m_openTemplateId)) {
            MessageDlg(QStringLiteral("Die Vorlage kann nicht gelöscht werden wenn ein Projekt geöffnet ist."),
                       TMsgDlgType::Warning, mbOK);
            throw EAbort(QStringLiteral("Validate failed"));
        }
        checkTemplateReferenced(id);
        TFrmPluginProjektTemplateLoadDeleteController(m_folder).RemoveTemplate(id);
        m_templatesChanged = true;
        // Until the reload below, m_scan still lists the removed template. That reload also
        // replaces the scan that owns entry, so entry must not be used after it.
        emit Reload(true);
        LoadTemplates(true);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.DeleteTemplate", e, ClassName());
    }
}

} // namespace pelvaro
