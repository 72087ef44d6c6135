#include "ufrmmain.h"

#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/cart/ufraauftragwarenkorbglobalimagecache.h"
#include "gui/imaging/ufrmimageeditor.h"
#include "gui/imaging/ufrmimageviewer.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/records/ufrmauftragarchivcleandlg.h"

#include "gui/config/ufrmconfig.h"
#include "gui/ufraauftragproduktlinie.h"
#include "ukioskarchivdialogs.h"
#include "gui/transfer/ufrmauftragqueuedlg.h"
#include "gui/ufradrives.h"
#include "gui/ufrakioskpages.h"
#include "gui/ufraauftragfinishburncd.h"
#include "gui/ufraauftragfinishupload.h"
#include "gui/ufraauftraguebersichtkiosk.h"
#include "business/order/uauftrag.h"
#include "business/settings/uhaendler.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/catalogue/uproduktlinie.h"
#include "gui/ufrmconfigpasswortdlg.h"
#include "gui/ufrmhelp.h"
#include "gui/umessagedlg.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinfonts.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinimagecache.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinvalues.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/files/ufiletools.h"
#include "system/platform/udrive.h"
#include "system/ulogfile.h"
#include "system/platform/ustationwatch.h"
#include "business/workdir/ustationrecovery.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace pelvaro {

namespace {
// How many top rows of each map file a layout's controls show, estimated from
// the map paths in its attributes and the largest height among each element's
// positions; a map with a path whose height is not given gets no estimate.
// The pages find the exact rows themselves: this only says what to decode ahead.
QHash<QString, int> LayoutMapTops(const TSkinNode &root, const TSkinNode &ressources, const QString &skinDir)
{
    QHash<QString, QString> files; // map name -> file
    for (const auto &map : ressources.Children)
        if (map->Name == QLatin1String("map"))
            files.insert(map->Attribute(QStringLiteral("name")),
                         SkinFilePath(skinDir, map->Attribute(QStringLiteral("file"))));
    QHash<QString, int> tops;
    QSet<QString> unknown;
    const std::function<void(const TSkinNode &)> walk = [&](const TSkinNode &node) {
        int height = node.Attribute(QStringLiteral("height")).toInt();
        for (const auto &child : node.Children)
            if (child->Name == QLatin1String("position"))
                height = std::max(height, child->Attribute(QStringLiteral("height")).toInt());
        for (const auto &[name, value] : node.Attributes) {
            TSkinImageMapPath path;
            try {
                if (!TSkinImageMapPath::IsImageMapPath(value) || !path.Parse(value) || !path.IsValid())
                    continue;
            } catch (const std::exception &) {
                continue;
            }
            const QString file = files.value(path.MapName);
            if (file.isEmpty())
                continue;
            if (height <= 0)
                unknown.insert(file);
            else
                tops[file] = std::max(tops.value(file), path.Y + height);
        }
        for (const auto &child : node.Children)
            walk(*child);
    };
    walk(root);
    for (const QString &file : unknown)
        tops.remove(file);
    return tops;
}

// The background colour of a page's layout, read without building the page;
// black when the layout cannot be read (the page reports that itself later).
// maps receives the picture files the layout names.
QColor LayoutBackground(const QString &skinFile, QStringList *maps = nullptr, QHash<QString, int> *mapTops = nullptr)
{
    try {
        const QString skinDir = TSkinController::DefaultSkinDirectory();
        const std::unique_ptr<TSkinNode> root = TSkinLayoutReader::ReadFile(skinDir + skinFile);
        if (const TSkinNode *ressources = root->Child(QStringLiteral("ressources"))) {
            QStringList files;
            for (const auto &map : ressources->Children) {
                const QString path = SkinFilePath(skinDir, map->Attribute(QStringLiteral("file")));
                if (map->Name == QLatin1String("map") && !path.isEmpty())
                    files << path;
            }
            if (maps)
                *maps = files;
            if (mapTops)
                *mapTops = LayoutMapTops(*root, *ressources, skinDir);
        }
        const TSkinNode *node = root->Child(QStringLiteral("color"));
        if (!node)
            node = root->Child(QStringLiteral("backgroundcolor"));
        TColor color = 0;
        if (node && SkinValues::TryStrToColor(node->Text.trimmed(), color))
            return SkinValues::ToQColor(color);
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("No background for the first paint: ") + ExceptionMessage(e));
    }
    return QColor(Qt::black);
}

// The first screen's background read ahead by PrefetchFirstScreen, taken by
// the next main window.
std::optional<QColor> &prefetchedBackground()
{
    static std::optional<QColor> color;
    return color;
}

// The maps of the first screen. The first screen decodes only the rows it shows
// of them; once it is painted they are decoded in full in the background, ready
// for the pages that show their lower parts.
QStringList &firstScreenMaps()
{
    static QStringList maps;
    return maps;
}

// Runs a step once, in the turn of the event loop after the watched widget's
// first paint; at once when it is not on screen, and after half a second when
// it does not paint (a window that is not exposed, a page rebuilt meanwhile).
// The owner keeps it.
class TAfterPaint : public QObject
{
public:
    TAfterPaint(QObject *owner, QWidget *watched, std::function<void(bool painted)> step)
        : QObject(owner)
        , m_watched(watched)
        , m_step(std::move(step))
    {
        watched->installEventFilter(this);
        QTimer::singleShot(watched->isVisible() ? 500 : 0, this, [this] { Fire(); });
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_step) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] { Fire(); });
        }
        return false;
    }

private:
    void Fire()
    {
        std::function<void(bool)> step = std::exchange(m_step, nullptr);
        if (!step)
            return;
        if (m_watched)
            m_watched->removeEventFilter(this);
        deleteLater();
        step(m_painted);
    }
    QPointer<QWidget> m_watched;
    std::function<void(bool)> m_step;
    bool m_painted = false;
};

TMainWindowDialogs &dialogs()
{
    static TMainWindowDialogs d = [] {
        TMainWindowDialogs installed;
        InstallArchivDialogs(installed);
        installed.config = [](TFrmMain &main) {
            // Nobody is at the screen of an unattended run to close the dialog.
            if (qEnvironmentVariableIsSet("PELVARO_UNATTENDED")) {
                LogInfo(QStringLiteral("Configuration dialog not shown: unattended run"));
                return;
            }
            TFrmConfig dlg(&main, main.FraAuftragFinishBurnCd ? &main.FraAuftragFinishBurnCd->MCDB : nullptr);
            dlg.SetAuftrag(main.Auftrag());
            dlg.exec();
        };
        installed.queueUpload = [](TFrmMain &main) {
            TFrmAuftragQueueDlg dlg(&main);
            dlg.exec();
        };
        return installed;
    }();
    return d;
}
} // namespace

// --- the global command controller --------------------------------------------

void TFraCommandControllerKiosk::CommandClick(QObject *, const QString &command, const QStringList &parameters)
{
    PELVARO_TRY
    {
        HandleCommandWithParams(command, QStringLiteral("help"),
                                [this](TFraCommandDispatcher *, const QStringList &p) {
                                    if (HelpHandler)
                                        HelpHandler(p);
                                },
                                parameters);
    }
    PELVARO_RETHROW("%s.CommandClick: %s", ClassName(), command)
}

void TFraCommandControllerKiosk::ShowHelpForTask(TFraAuftragTask *page)
{
    const std::vector<TSkinCommand *> commands = page ? page->FindCommands(QStringLiteral("help"))
                                                      : std::vector<TSkinCommand *>();
    if (!commands.empty())
        CommandClick(page, commands.front()->Command, commands.front()->GetParameters());
    else if (HelpHandler)
        HelpHandler({});
}

// --- the main window ------------------------------------------------------------

void TFrmMain::PrefetchFirstScreen()
{
    // The first screen's bundled fonts register, and the system's font list is
    // read, in a worker while the settings are read; the window waits for them
    // before it builds its first page, the others register once it painted.
    TSkinFonts::StartRegistering();
    QHash<QString, int> tops;
    prefetchedBackground() = LayoutBackground(TFraAuftragProduktLinie::LayoutFile(), &firstScreenMaps(), &tops);
    // The top rows of the first screen's maps decode in the background while
    // the settings are read and the window is built.
    for (auto it = tops.cbegin(); it != tops.cend(); ++it)
        SkinImageCache::PrefetchTop(it.key(), it.value());
}

void TFrmMain::SetDialogs(TMainWindowDialogs d)
{
    dialogs() = std::move(d);
}

TMainWindowDialogs &TFrmMain::Dialogs()
{
    return dialogs();
}

TFrmMain::TFrmMain(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Pelvaro 1.0"));
    setAcceptDrops(true);
    // The window paints the skin's background itself before the pages are built,
    // so it never shows black while the first screen is being made.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TFrmMain::FocusWindowChanged);
    m_auftrag = std::make_unique<TAuftrag>();

    // The pages' texts are measured with the bundled fonts from the start.
    TSkinFonts::Initialize();
    FraAuftragProduktLinie = new TFraAuftragProduktLinieKiosk(this);
    m_background = prefetchedBackground() && FraAuftragProduktLinie->SkinFile == TFraAuftragProduktLinie::LayoutFile()
                       ? *prefetchedBackground()
                       : LayoutBackground(FraAuftragProduktLinie->SkinFile, &firstScreenMaps());
    prefetchedBackground().reset();
    FraDrives = new TFraDrives(this);
    m_imageCache = std::make_unique<TFraAuftragWarenkorbGlobalImageCache>();
    // Picture lines open in the editor; what it hands back on save becomes the
    // station's own copy of the image. The picture goes on as the image library
    // holds it, so the copy keeps the file's EXIF and colour profile.
    TFraAuftragWarenkorbController::SetImageEditor([this](const QString &file, const TArtikel &article) {
        TFrmImageEditor editor(this);
        TImageEditResult result;
        result.ok = editor.ExecuteForArtikel(file, article) == QDialog::Accepted;
        if (result.ok) {
            result.image = editor.Image().Clone();
            result.effects = editor.EffectsApplied();
        }
        return result;
    });
    // A plug-in's edit callback opens the same editor; the runner saves what it
    // hands back over the plug-in's file.
    TPluginRunner::SetEditImageHook(
        [this](const QString &file, const TArtikel &article, ImageLibrary::TDecodedImage &edited,
               bool &effectApplied) {
            TFrmImageEditor editor(this);
            if (editor.ExecuteForArtikel(file, article) != QDialog::Accepted)
                return false;
            edited = editor.Image().Clone();
            effectApplied = editor.EffectsApplied();
            return true;
        });
    // System lines (design products, index prints) open read-only in the viewer.
    TFraAuftragWarenkorbController::SetImageViewer([this](const QString &file) {
        TFrmImageViewer viewer(this);
        viewer.Execute(file);
    });
    // The first screen is the product line or the drive screen: only these two
    // are built before it shows; the others follow once it is on the display
    // (CreatePages), or earlier when something needs them.
    m_pages = {FraAuftragProduktLinie, FraDrives};
    for (TFraAuftragTask *page : m_pages) {
        page->hide();
        page->setGeometry(rect());
    }

    const auto action = [this](const QKeySequence &keys, void (TFrmMain::*slot)()) {
        auto *a = new QAction(this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, slot] { RunGuarded([&] { (this->*slot)(); }); });
        addAction(a);
        return a;
    };
    qApp->installEventFilter(this); // shortcuts of the visible page
    actConfig = action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10), &TFrmMain::actConfigExecute);
    actHelp = action(QKeySequence(Qt::Key_F1), &TFrmMain::actHelpExecute);
    actReburn = action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3), &TFrmMain::actReburnExecute);
    actQueue = action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F4), &TFrmMain::actQueueExecute);
}

void TFrmMain::CreatePages()
{
    if (m_pagesCreated)
        return;
    m_pagesCreated = true;
    // The other pages use bundled fonts the first screen does not.
    TSkinFonts::RegisterAll();
    FraAuftragCustom = new TFraAuftragCustomKiosk(this);
    FraAuftragGesamt = new TFraAuftragGesamt(this);
    FraAuftragWarenkorb = new TFraAuftragWarenkorbKiosk(this);
    FraAuftragWarenkorb->SetImageCache(m_imageCache.get());
    FraAuftragCustom->SetImageCache(m_imageCache.get());
    FraAuftragUebersicht = new TFraAuftragUebersichtKiosk(this);
    FraAuftragFinishBurnCd = new TFraAuftragFinishBurnCdKiosk(this);
    FraAuftragFinishBurnCd2 = new TFraAuftragFinishBurnCd2Kiosk(this);
    FraAuftragFinishBurnCd2->Burner = &FraAuftragFinishBurnCd->MCDB;
    FraAuftragFinishUpload = CreateFinishUpload(this).release();
    FraAuftragFinishUpload2 = CreateFinishUpload2(this).release();
    FraAuftragFinishQueue = CreateFinishQueue(this).release();
    FraAuftragFinishQueue2 = CreateFinishQueue2(this).release();
    FraAuftragFinishDirectoryExport = CreateFinishDirectoryExport(this).release();
    FraAuftragFinishDirectoryExport2 = CreateFinishDirectoryExport2(this).release();
    FraAuftragFinishDirektDruck = CreateFinishDirektDruck(this).release();
    FraAuftragFinishDirektDruck2 = CreateFinishDirektDruck2(this).release();
    // An order left queued after a refused login follows what the customer
    // does with its lines on the order screen and in the cart.
    if (auto *upload = dynamic_cast<TFraAuftragFinishUpload *>(FraAuftragFinishUpload)) {
        for (TFraAuftragWarenkorbController *strip :
             {FraAuftragWarenkorb->StripController(), FraAuftragCustom->StripController()})
            if (strip)
                strip->OnOrderEdited = [upload] { upload->FollowCustomer(); };
    }
    const std::vector<TFraAuftragTask *> later = {
        FraAuftragCustom, FraAuftragGesamt, FraAuftragWarenkorb, FraAuftragUebersicht, FraAuftragFinishBurnCd,
        FraAuftragFinishBurnCd2, FraAuftragFinishUpload, FraAuftragFinishUpload2, FraAuftragFinishQueue,
        FraAuftragFinishQueue2, FraAuftragFinishDirectoryExport, FraAuftragFinishDirectoryExport2,
        FraAuftragFinishDirektDruck, FraAuftragFinishDirektDruck2};
    m_pages = {FraAuftragProduktLinie, FraDrives};
    m_pages.insert(m_pages.end(), later.begin(), later.end());
    for (TFraAuftragTask *page : later) {
        page->hide();
        page->setGeometry(rect());
        page->SetAuftrag(m_auftrag.get());
    }
    if (m_controller)
        ConnectLaterPages();
    // They join the order that runs and the help, as the first two did.
    if (m_ordersInitialized)
        for (TFraAuftragTask *page : later)
            if (page != FraAuftragFinishUpload2 && page != FraAuftragFinishDirektDruck2)
                page->Initialize();
    if (m_tasksRegistered)
        for (TFraAuftragTask *page : later)
            m_controller->AddTask(page);
}

TFrmMain::~TFrmMain()
{
    // The windows watched for the keyboard's way back (and the application) must
    // not call into this window while its children, the overview's on-screen
    // keyboard among them, are destroyed after this body has run.
    disconnect(qApp, nullptr, this, nullptr);
    for (QWindow *w : QGuiApplication::allWindows())
        disconnect(w, nullptr, this, nullptr);
    TFraAuftragWarenkorbController::SetImageViewer(nullptr);
    TPluginRunner::SetEditImageHook(nullptr);
    TFraAuftragWarenkorbController::SetImageEditor(nullptr);
    for (TFraAuftragTask *page : m_pages)
        page->SetAuftrag(nullptr);
    m_controller.reset();
}

void TFrmMain::FormCreate()
{
    m_controller = std::make_unique<TFraCommandControllerKiosk>();
    ConnectFlow();

    // A station without dealer number cannot order anything.
    const auto dealer = [] { return TKioskApplicationSettings::Instance().GetUserSettings().Haendler().Id; };
    if (dealer() <= -1) {
        MessageDlg(QStringLiteral("Es wurde noch keine Händlernummer eingegeben. Diese ist für das Verwenden des "
                                  "Programms erforderlich."),
                   TMsgDlgType::Information, mbOK);
        try {
            actConfigExecute();
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            MessageDlg(QStringLiteral("Es ist ein Fehler beim Anzeigen der Konfiguration aufgetreten."),
                       TMsgDlgType::Error, mbOK);
            LogError(QStringLiteral("Fehler beim Anzeigen des Config-Dialogs ") + ExceptionMessage(e));
        }
        if (dealer() == -1) {
            MessageDlg(QStringLiteral("Die Eingabe einer Händlernummer ist für das Verwenden des Programms "
                                      "erforderlich. Das Programm wird daher beendet."),
                       TMsgDlgType::Warning, mbOK);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            throw EAbort(QStringLiteral("Keine Händlernummer"));
        }
    }
    const TKioskAuftragArchivSettings &archiv = TKioskApplicationSettings::Instance().GetUserSettings().Archiv;
    // The cleaning waits for the first screen (FormActivate): a customer never
    // looks at a black screen while old orders are deleted.
    m_archiveCleanDue = archiv.Active && archiv.KeepDays != 0 && dialogs().archiveClean;
}

void TFrmMain::StartArchiveCleaning()
{
    if (!m_archiveCleanDue)
        return;
    m_archiveCleanDue = false;
    if (dialogs().archiveClean)
        m_archiveCleaning = dialogs().archiveClean(*this);
}

void TFrmMain::WaitForArchiveCleaning()
{
    auto *cleaning = qobject_cast<TFrmAuftragArchivCleanDlg *>(m_archiveCleaning.data());
    if (cleaning && cleaning->Running() && !cleaning->isVisible())
        cleaning->exec();
}

void TFrmMain::ConnectFlow()
{
    FraAuftragProduktLinie->OnNext = [this](TFraAuftragTask *) {
        const QChar drive = FraAuftragProduktLinie->PreselectedDrive();
        if (!drive.isNull())
            ShowAfterDrives(drive, FraAuftragProduktLinie);
        else
            ChangePage(FraAuftragProduktLinie, FraDrives);
    };
    FraDrives->OnNext = [this](TFraAuftragTask *) {
        CreatePages();
        ShowAfterDrives(FraDrives->DriveLetter(), FraDrives);
    };
    FraDrives->OnPrevious = [this](TFraAuftragTask *) { LeaveOrderForFirstScreen(FraDrives); };
    if (m_pagesCreated)
        ConnectLaterPages();
}

void TFrmMain::ConnectLaterPages()
{
    FraAuftragWarenkorb->OnNext = [this](TFraAuftragTask *) { ChangePage(FraAuftragWarenkorb, FraAuftragUebersicht); };
    FraAuftragWarenkorb->OnPrevious = [this](TFraAuftragTask *) { BackToDrives(FraAuftragWarenkorb); };
    FraAuftragWarenkorb->OnEinzelbild = [this](TFraAuftragTask *, const QString &groups) {
        FraAuftragCustom->ArtikelGruppenFilter = groups.split(u',', Qt::SkipEmptyParts);
        ChangePage(FraAuftragWarenkorb, FraAuftragCustom);
    };
    FraAuftragWarenkorb->OnKomplettbild = [this](TFraAuftragTask *, const QString &) {
        FraAuftragGesamt->ShowForDrive(FraAuftragGesamt->DriveLetter());
        FraAuftragWarenkorb->HideTask();
    };
    FraAuftragWarenkorb->OnMoreDiscs = [this](TFraAuftragTask *) {
        m_entryChoice = 0;
        ChangePage(FraAuftragWarenkorb, FraDrives);
    };
    FraAuftragCustom->OnNext = [this](TFraAuftragTask *) {
        ChangePage(FraAuftragCustom, IsDirektDruck() ? static_cast<TFraAuftragTask *>(FraAuftragUebersicht)
                                                     : FraAuftragWarenkorb);
    };
    // The order screen's way back: to the drives, where another medium can be chosen.
    FraAuftragCustom->OnPrevious = [this](TFraAuftragTask *) { BackToDrives(FraAuftragCustom); };
    FraAuftragCustom->OnMoreDiscs = [this](TFraAuftragTask *) {
        m_entryChoice = 1;
        ChangePage(FraAuftragCustom, FraDrives);
    };
    FraAuftragGesamt->OnNext = [this](TFraAuftragTask *) { ChangePage(FraAuftragGesamt, FraAuftragWarenkorb); };
    FraAuftragGesamt->OnPrevious = [this](TFraAuftragTask *) { ChangePage(FraAuftragGesamt, FraAuftragWarenkorb); };
    FraAuftragGesamt->OnMoreDiscs = [this](TFraAuftragTask *) {
        m_entryChoice = 2;
        ChangePage(FraAuftragGesamt, FraDrives);
    };
    FraAuftragUebersicht->OnNext = [this](TFraAuftragTask *) { ShowAfterUebersicht(); };
    FraAuftragUebersicht->OnPrevious = [this](TFraAuftragTask *) {
        ChangePage(FraAuftragUebersicht, IsDirektDruck() ? static_cast<TFraAuftragTask *>(FraAuftragCustom)
                                                         : FraAuftragWarenkorb);
    };
    FraAuftragFinishBurnCd->OnPrevious = [this](TFraAuftragTask *) {
        if (FraAuftragFinishBurnCd->Imported) {
            FraAuftragFinishBurnCd->HideTask();
            ShowFirstScreen();
        } else {
            ChangePage(FraAuftragFinishBurnCd, FraAuftragUebersicht);
        }
    };
    const std::pair<TFraAuftragFinishTask *, TFraAuftragFinishTask *> finishing[] = {
        {FraAuftragFinishBurnCd, FraAuftragFinishBurnCd2},
        {FraAuftragFinishUpload, FraAuftragFinishUpload2},
        {FraAuftragFinishQueue, FraAuftragFinishQueue2},
        {FraAuftragFinishDirectoryExport, FraAuftragFinishDirectoryExport2},
        {FraAuftragFinishDirektDruck, FraAuftragFinishDirektDruck2},
    };
    for (const auto &[screen, result] : finishing) {
        TFraAuftragFinishTask *s = screen;
        TFraAuftragFinishTask *r = result;
        s->OnNext = [this, s, r](TFraAuftragTask *) { ChangePage(s, r); };
        if (s != FraAuftragFinishBurnCd)
            s->OnPrevious = [this, s](TFraAuftragTask *) { ChangePage(s, FraAuftragUebersicht); };
        r->OnNext = [this, r](TFraAuftragTask *) {
            r->HideTask();
            ShowFirstScreen();
        };
    }
}

void TFrmMain::ChangePage(TFraAuftragTask *from, TFraAuftragTask *to)
{
    if (auto *upload = dynamic_cast<TFraAuftragFinishUpload *>(FraAuftragFinishUpload))
        upload->FollowCustomer();
    if (to == FraDrives)
        InitializeWaitingDrives();
    to->setGeometry(rect());
    to->ShowTask();
    if (from && from != to)
        from->HideTask();
    // The guard counts from the moment the switch is complete, however long the
    // new page took to come up.
    TPressGuard::ScreenShown(to);
}

bool TFrmMain::IsDirektDruck() const
{
    return m_auftrag && m_auftrag->ProduktLinie().Id == TProduktLinie::IdDirektDruck();
}

void TFrmMain::ShowAfterDrives(QChar drive, TFraAuftragTask *from)
{
    CreatePages();
    FraAuftragWarenkorb->SetDriveLetter(drive);
    FraAuftragGesamt->SetDriveLetter(drive);
    FraAuftragCustom->SetDriveLetter(drive);
    if (IsDirektDruck() || m_entryChoice == 1) {
        ChangePage(from, FraAuftragCustom);
    } else if (m_entryChoice == 2) {
        FraAuftragGesamt->setGeometry(rect());
        FraAuftragGesamt->ShowForDrive(drive);
        if (from != FraAuftragGesamt)
            from->HideTask();
    } else {
        ChangePage(from, FraAuftragWarenkorb);
    }
}

void TFrmMain::ShowAfterUebersicht()
{
    TFraAuftragTask *next = nullptr;
    if (IsDirektDruck()) {
        next = FraAuftragFinishDirektDruck;
    } else {
        const TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
        switch (user.Transportmedia) {
        case TUserSettings::tmDisc: next = FraAuftragFinishBurnCd; break;
        case TUserSettings::tmDirectory: next = FraAuftragFinishDirectoryExport; break;
        case TUserSettings::tmInternet:
            if (user.UploadQueue) {
                next = FraAuftragFinishQueue;
            } else {
                if (!user.UploadDirect)
                    LogWarning(QStringLiteral("Neither queue nor direct upload is switched on; uploading directly"));
                next = FraAuftragFinishUpload;
            }
            break;
        }
    }
    if (!next)
        next = FraAuftragFinishUpload;
    ChangePage(FraAuftragUebersicht, next);
    next->raise();
}

void TFrmMain::CleanTempFolders()
{
    try {
        const QString temp = TApplicationSettings::Instance().GetTempDirectory();
        TFileTools::ForceDirectories(temp);
        TFileTools::AddDeletableRoot(temp);
        if (TStationRecovery::TempMustStay())
            throw Exception(QStringLiteral("The last run's files could not be kept aside; not clearing ") + temp);
        if (!TFileTools::ClearDirectory(temp))
            throw Exception(QStringLiteral("Cannot clear ") + temp);
    } catch (const std::exception &) {
        LogError(QStringLiteral("Error deleting temp folder"));
    }
    // A design kept for a retry of the last customer is not the next one's.
    try {
        TPluginRunner::CleanForNewCustomer();
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Error cleaning plug-in temp folders: ") + ExceptionMessage(e));
    }
    for (const TDriveConfig &drive : TKioskApplicationSettings::Instance().GetUserSettings().Drives) {
        if (!drive.DriveType.CleanOnAuftragNew)
            continue;
        // The dealer named this drive for emptying (pictures received over the
        // air); the next customer must not find the last one's pictures there.
        // Only a folder is emptied, never a customer's medium.
        const QString folder = CleanableDriveFolder(drive.Name);
        if (folder.isEmpty()) {
            LogError(QStringLiteral("Error cleaning bluetooth folder ") + drive.Name
                     + QStringLiteral(" (not a folder drive)"));
            continue;
        }
        TFileTools::AddDeletableRoot(folder);
        if (!TFileTools::ClearDirectory(folder))
            LogError(QStringLiteral("Error cleaning bluetooth folder ") + folder);
    }
}

QString TFrmMain::CleanableDriveFolder(const QString &name)
{
    // "E:\", "e:" or "E" name a letter of the drive map; anything else is a folder.
    const bool letterForm = !name.isEmpty() && name.at(0).isLetter()
        && (name.size() == 1 || name.at(1) == u':');
    const TDrive drive = letterForm ? TDrive(name.at(0)) : TDrive::FromPath(name);
    if (drive.IsRemovable() || drive.RootPath().isEmpty())
        return QString();
    if (letterForm)
        return drive.Kind() == TDriveKind::Folder ? drive.RootPath() : QString();
    return name;
}

void TFrmMain::StartOrder(std::unique_ptr<TAuftrag> order)
{
    for (TFraAuftragTask *page : m_pages)
        page->SetAuftrag(nullptr);
    m_auftrag.reset();
    // A reburn ends with the order it was set for.
    if (m_pagesCreated) {
        FraAuftragFinishBurnCd->Imported = false;
        FraAuftragFinishBurnCd2->Imported = false;
    }
    if (order) {
        m_auftrag = std::move(order);
    } else {
        m_auftrag = std::make_unique<TAuftrag>();
        CleanTempFolders();
    }
    for (TFraAuftragTask *page : m_pages)
        page->SetAuftrag(m_auftrag.get());
}

void TFrmMain::NewOrderAndInitialize()
{
    StartOrder(nullptr);
    for (TFraAuftragTask *page : std::initializer_list<TFraAuftragTask *>{
             FraAuftragProduktLinie, FraDrives, FraAuftragWarenkorb, FraAuftragGesamt, FraAuftragCustom,
             FraAuftragUebersicht, FraAuftragFinishUpload, FraAuftragFinishBurnCd, FraAuftragFinishBurnCd2,
             FraAuftragFinishDirektDruck, FraAuftragFinishQueue, FraAuftragFinishQueue2,
             FraAuftragFinishDirectoryExport, FraAuftragFinishDirectoryExport2})
        if (page && !(page == FraDrives && m_drivesWaiting))
            page->Initialize();
    m_ordersInitialized = true;
}

void TFrmMain::InitializeWaitingDrives()
{
    if (std::exchange(m_drivesWaiting, false))
        FraDrives->Initialize();
}

void TFrmMain::ShowFirstScreen()
{
    StartOrder(nullptr);
    TFraAuftragTask *current = CurrentPage();
    if (FraAuftragProduktLinie->SelectSingleLine()) {
        FraDrives->IsPreviousVisible = false;
        ChangePage(current, FraDrives);
    } else {
        FraDrives->IsPreviousVisible = true;
        ChangePage(current, FraAuftragProduktLinie);
    }
}

void TFrmMain::LeaveOrderForFirstScreen(TFraAuftragTask *from)
{
    // Whoever taps next at the first screen is taken for the next customer:
    // the order on screen ends here, asked first when it holds lines.
    if (m_auftrag && m_auftrag->PositionCount() > 0
        && MessageDlg(QStringLiteral("Die bisherige Auswahl wird gelöscht. Wollen Sie fortfahren?"),
                      TMsgDlgType::Confirmation, mbYes | mbNo)
               != mrYes)
        return;
    if (m_auftrag)
        LogInfo(Format("The order with %d lines was left for the first screen; a new order starts",
                       m_auftrag->PositionCount()));
    StartOrder(nullptr);
    if (FraAuftragProduktLinie->SelectSingleLine()) {
        FraDrives->IsPreviousVisible = false;
        ChangePage(from, FraDrives);
    } else {
        FraDrives->IsPreviousVisible = true;
        ChangePage(from, FraAuftragProduktLinie);
    }
}

void TFrmMain::BackToDrives(TFraAuftragTask *from)
{
    // Where the drive screen is the first screen (one product line), going
    // back to it leaves the order.
    if (!FraDrives->IsPreviousVisible)
        LeaveOrderForFirstScreen(from);
    else
        ChangePage(from, FraDrives);
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto *widget = static_cast<QWidget *>(watched);
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && widget->window() == this) {
            if (TFraAuftragTask *page = CurrentPage()) {
                bool handled = false;
                page->HandleShortCut(key->keyCombination().toCombined(), handled);
                if (handled)
                    return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

TFraAuftragTask *TFrmMain::CurrentPage() const
{
    for (TFraAuftragTask *page : m_pages)
        if (page->isVisible())
            return page;
    return nullptr;
}

TFraAuftragTask *TFrmMain::FindPage(const QString &name) const
{
    for (TFraAuftragTask *page : m_pages)
        if (page->objectName() == name)
            return page;
    return nullptr;
}

TFraAuftragTask *TFrmMain::VisibleHelpPage() const
{
    for (TFraAuftragTask *page : std::initializer_list<TFraAuftragTask *>{
             FraDrives, FraAuftragWarenkorb, FraAuftragGesamt, FraAuftragCustom, FraAuftragUebersicht,
             FraAuftragFinishBurnCd})
        if (page && page->isVisible())
            return page;
    return nullptr;
}

void TFrmMain::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    if (!m_controller) {
        m_controller = std::make_unique<TFraCommandControllerKiosk>();
        ConnectFlow();
    }
    RunGuarded([this] {
        // The drive screen's layout and pictures are made before the first
        // paint only when it is the first screen (ChangePage makes them ready
        // before it shows it); else in the turn after the paint.
        m_drivesWaiting = true;
        NewOrderAndInitialize();
        ShowFirstScreen();
    });
    for (TFraAuftragTask *page : m_pages)
        m_controller->AddTask(page);
    m_tasksRegistered = true;
    m_controller->HelpHandler = [this](const QStringList &p) { ShowHelp(p); };
    // Once the first screen is on the display.
    TFraAuftragTask *first = CurrentPage();
    QWidget *painted = first && first->PaintBox() ? static_cast<QWidget *>(first->PaintBox()) : first;
    new TAfterPaint(this, painted ? painted : this, [this](bool onScreen) {
        if (onScreen)
            LogInfo(QStringLiteral("First screen painted"));
        // A supervising unit of type "notify" counts the station as started now.
        StationWatch::NotifySupervisor("READY=1");
        SkinImageCache::Prefetch(firstScreenMaps());
        RunGuarded([this] { InitializeWaitingDrives(); });
        RunGuarded([this] { CreatePages(); });
        if (std::function<void()> step = std::exchange(m_afterFirstScreen, nullptr))
            RunGuarded(step);
        StartArchiveCleaning();
    });
}

void TFrmMain::FocusWindowChanged(QWindow *now)
{
    // Every other window of the station that takes the keyboard is watched: when
    // it goes away, the keyboard must come back to a window of the station.
    if (!now || now == windowHandle())
        return;
    connect(now, &QWindow::visibleChanged, this, &TFrmMain::FocusWindowVisibleChanged, Qt::UniqueConnection);
    connect(now, &QObject::destroyed, this, &TFrmMain::RestoreKeyboard, Qt::UniqueConnection);
}

void TFrmMain::FocusWindowVisibleChanged(bool visible)
{
    if (!visible)
        RestoreKeyboard();
}

void TFrmMain::RestoreKeyboard()
{
    // Without a window manager nobody hands the keyboard on when a dialog
    // closes, and the dealer's shortcuts would stay dead until the next touch.
    QTimer::singleShot(0, this, [this] {
        const QWindow *focus = QGuiApplication::focusWindow();
        if ((focus && focus->isVisible()) || !isVisible())
            return;
        QWidget *modal = QApplication::activeModalWidget();
        (modal ? modal : static_cast<QWidget *>(this))->activateWindow();
    });
}

void TFrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_activated || m_activationQueued)
        return;
    if (!m_background.isValid())
        m_background = LayoutBackground(FraAuftragProduktLinie->SkinFile);
    // The slow steps (the order, the pages and their skins) start after the
    // first paint has put the background on the screen (paintEvent); should the
    // window never be exposed, they start anyway.
    QTimer::singleShot(500, this, [this] { QueueActivation(); });
}

void TFrmMain::QueueActivation()
{
    if (m_activated || m_activationQueued)
        return;
    m_activationQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_activated)
            return;
        // The background just painted must reach the screen before the slow
        // steps: on a display that takes images through shared memory the
        // request waits in the connection's buffer until the event loop idles,
        // and the window would stay black until the first screen is built.
        QGuiApplication::sync();
        if (!m_activated)
            FormActivate();
    });
}

void TFrmMain::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), m_background.isValid() ? m_background : QColor(Qt::black));
    p.end();
    if (!m_activated)
        QueueActivation();
}

void TFrmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (TFraAuftragTask *page : m_pages)
        page->setGeometry(rect());
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    for (TFraAuftragTask *page : m_pages)
        page->CloseQuery(this, canClose);
    if (!canClose)
        event->ignore();
    else
        event->accept();
}

void TFrmMain::ShowHelp(const QStringList &parameters)
{
    THelpContext context = THelpContext::hcIndex;
    if (!parameters.isEmpty() && !HelpContextFromName(parameters.first(), context)) {
        LogWarning(QStringLiteral("Error parsing helpcontext %1").arg(parameters.first()));
        context = THelpContext::hcIndex;
    }
    TFrmHelp help(this);
    help.ShowHelp(context);
}

void TFrmMain::actHelpExecute()
{
    // The pages without help of their own fall back to the index.
    TFraAuftragTask *page = VisibleHelpPage();
    if (!page)
        page = CurrentPage();
    if (m_controller)
        m_controller->ShowHelpForTask(page);
}

void TFrmMain::actConfigExecute()
{
    TFrmConfigPasswortDlg::CheckPassword();
    CreatePages();
    if (dialogs().config)
        dialogs().config(*this);
    else
        MessageDlg(QStringLiteral("Die Einstellungen können an dieser Station nicht geöffnet werden."),
                   TMsgDlgType::Information, mbOK);
    FraAuftragWarenkorb->RefreshPluginPanel();
}

bool TFrmMain::StartScreenVisible() const
{
    return FraAuftragProduktLinie->isVisible() || FraDrives->isVisible();
}

void TFrmMain::actReburnExecute()
{
    if (!StartScreenVisible())
        return;
    TFrmConfigPasswortDlg::CheckPassword();
    if (!dialogs().reburnImport)
        return;
    WaitForArchiveCleaning();
    CreatePages();
    std::unique_ptr<TAuftrag> imported = dialogs().reburnImport(*this);
    if (!imported)
        return;
    TFraAuftragTask *current = CurrentPage();
    StartOrder(std::move(imported));
    FraAuftragFinishBurnCd->Imported = true;
    FraAuftragFinishBurnCd2->Imported = true;
    try {
        ChangePage(current, FraAuftragFinishBurnCd);
        FraAuftragProduktLinie->HideTask();
        FraDrives->HideTask();
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Fehler beim Anzeigen des Frames FinishBurnCd: ") + ExceptionMessage(e));
        MessageDlg(QStringLiteral("Der importierte Auftrag kann nicht gebrannt werden. Es ist ein Fehler aufgetreten."),
                   TMsgDlgType::Error, mbOK);
        FraAuftragFinishBurnCd->HideTask();
        ShowFirstScreen();
    }
}

void TFrmMain::actQueueExecute()
{
    if (!StartScreenVisible())
        return;
    // The dealer proves who he is before anything of the customer's order is touched.
    TFrmConfigPasswortDlg::CheckPassword();
    if (m_auftrag && m_auftrag->PositionCount() > 0
        && MessageDlg(QStringLiteral("Die bisherige Auswahl wird gelöscht. Wollen Sie fortfahren?"),
                      TMsgDlgType::Confirmation, mbYes | mbNo)
               != mrYes)
        return;
    NewOrderAndInitialize();
    WaitForArchiveCleaning();
    if (dialogs().queueUpload)
        dialogs().queueUpload(*this);
    ShowFirstScreen();
}

void TFrmMain::DropFileWarenkorbTargetDrop(const QStringList &files, const QPoint &pos, Qt::KeyboardModifiers shift)
{
    CreatePages();
    FraAuftragCustom->DropFileTarget1Drop(files, pos, shift);
}

void TFrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (FraAuftragCustom && FraAuftragCustom->isVisible() && event->mimeData()->hasUrls()
        && FraAuftragCustom->ThumbnailArea().contains(FraAuftragCustom->mapFrom(this, event->position().toPoint())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFrmMain::dropEvent(QDropEvent *event)
{
    if (!FraAuftragCustom) {
        event->ignore();
        return;
    }
    const QPoint pos = FraAuftragCustom->mapFrom(this, event->position().toPoint());
    if (!FraAuftragCustom->isVisible() || !FraAuftragCustom->ThumbnailArea().contains(pos)) {
        event->ignore();
        return;
    }
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    RunGuarded([&] { DropFileWarenkorbTargetDrop(files, pos, event->modifiers()); });
}

} // namespace pelvaro
