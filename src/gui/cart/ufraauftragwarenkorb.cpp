#include "ufraauftragwarenkorb.h"

#include "ufraauftragposition.h"
#include "ufraauftragwarenkorbcontroller.h"
#include "ufraauftragwarenkorbglobalimagecache.h"
#include "ufraauftragwarenkorbpositioneditingcontroller.h"
#include "ustripimporttiles.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/catalogue/uproduktlinie.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginsettings.h"
#include "business/pricing/uartikelpassung.h"
#include "business/settings/uapplicationsettings.h"
#include "gui/import/uauftragcustomfileimportcontroller.h"
#include "gui/plugin/uipluginrunner.h"
#include "gui/plugin/ufraauftragwarenkorbpluginpanel.h"
#include "gui/pricing/ufraartikelauspraegungauswahl.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/pricing/ufrmpreisliste.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ubusylook.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/text/unumbers.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace pelvaro {

namespace {

// The product lines and surfaces an order holds, each once (an order may hold
// thousands of lines), and whether an article of another can join them.
class TPassung
{
public:
    explicit TPassung(const TAuftrag &auftrag)
    {
        for (const TAuftragPositionBild *line : auftrag.GetBildPositionen())
            Hold(line->ProduktLinie(), line->OberflaecheSupported);
    }
    // Why an article of that line and surface cannot join (TArtikelPassung);
    // empty: it can, and it counts as held from now on.
    QString Add(const TProduktLinie &linie, const TOberflaeche *oberflaeche)
    {
        for (const TKind &held : m_held)
            // The lines come from a plug-in, whose positions take either
            // surface: the other surface is the way out there.
            if (QString why = TArtikelPassung::Konflikt(linie, oberflaeche, held.linie, held.oberflaeche, -1, -1);
                !why.isEmpty())
                return why;
        Hold(linie, oberflaeche);
        return {};
    }

private:
    struct TKind
    {
        TProduktLinie linie;
        const TOberflaeche *oberflaeche;
    };
    void Hold(const TProduktLinie &linie, const TOberflaeche *oberflaeche)
    {
        for (const TKind &kind : m_held)
            if (kind.linie.Id == linie.Id && kind.oberflaeche == oberflaeche)
                return;
        m_held.push_back({linie, oberflaeche});
    }
    std::vector<TKind> m_held;
};

// Another window lies over the whole screen of `main`.
bool CoveredByAnotherWindow(const QWidget *main)
{
    const QScreen *screen = main->screen();
    if (!screen)
        return false;
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible() && !w->isMinimized() && w->screen() == screen
            && w->frameGeometry().contains(screen->geometry()))
            return true;
    return false;
}

} // namespace

TFraAuftragWarenkorb::TFraAuftragWarenkorb(QWidget *owner) : TFraAuftragTask(owner)
{
    setObjectName(QStringLiteral("FraAuftragWarenkorb"));
    SkinFile = QStringLiteral("layout_warenkorb.xml");

    sbPreview = new TImageListView(this);
    sbPreview->setObjectName(QStringLiteral("sbPreview"));
    sbPreview->SetAllowMultiSelect(true);
    edtPositionAktuellAnzahl = CreateAnzahlEdit(this, QStringLiteral("edtPositionAktuellAnzahl"));
    FraPositionAktuellArtikelBrowser = new TFraArtikelBrowser(this);
    FraPositionAktuellArtikelBrowser->setObjectName(QStringLiteral("FraPositionAktuellArtikelBrowser"));
    FraPositionAktuellArtikelAuspraegung = new TFraArtikelAuspraegungAuswahl(this);
    FraPositionAktuellArtikelAuspraegung->setObjectName(QStringLiteral("FraPositionAktuellArtikelAuspraegung"));
    FraPositionAktuellArtikelAuspraegung->hide();

    tmPluginRunMainFormHide = Services::CreateTimer();
    tmPluginRunMainFormHide->SetInterval(5000);
    tmPluginRunMainFormHide->SetOnTimer([this] {
        // Only the plug-in's own screen takes the station's place; a question or
        // an error the plug-in shows without it stays over the station's screen.
        // The timer goes on looking: when the plug-in's screen closes before the
        // run ends (a message after its wizard), the station's comes back under
        // what the plug-in still shows.
        if (m_hiddenWindow) {
            if (CoveredByAnotherWindow(m_hiddenWindow))
                return;
            QWidget *shown = QApplication::activeModalWidget();
            ShowMainWindow();
            if (shown)
                shown->raise();
            tmPluginRunMainFormHide->SetInterval(5000);
            return;
        }
        QWidget *main = window();
        if (!main || !main->isVisible()) {
            tmPluginRunMainFormHide->Stop();
            return;
        }
        if (!CoveredByAnotherWindow(main))
            return;
        main->hide();
        m_hiddenWindow = main;
        tmPluginRunMainFormHide->SetInterval(200);
    });

    m_editing = std::make_unique<TFraAuftragWarenkorbPositionEditingController>(this);
    m_editing->OnSaved = [this] { EditingSaved(); };
    m_editing->OnControlsUpdated = [this] { FitStripToPanel(); };
    m_strip = std::make_unique<TFraAuftragWarenkorbController>(this);
    m_strip->NextAlwaysEnabled = false;
    // A whole-disc CD order has no tile of a picture: it shows one of its own,
    // so the customer sees what is ordered and can go on with it.
    m_strip->ShowCdOrder = true;
    m_strip->OnCancelEdit = [this] { m_editing->CancelEdit(); };
    m_strip->OnUpdateControls = [this] { m_editing->UpdateControls(); };
    m_strip->OnFilesDeleted = [this](const QStringList &) { FilesDeleted(); };

    m_pluginPanel = std::make_unique<TFraAuftragWarenKorbPluginPanel>();
    m_pluginPanel->OnRunPlugin = [this](TFraAuftragWarenKorbPluginPanel &, TPluginInfo &plugin, const QString &data) {
        RunPlugin(plugin, data);
    };
    m_pluginPanel->OnInternalPlugin = [this](TFraAuftragWarenKorbPluginPanel &, int kind, const QString &data) {
        InternalPlugin(kind, data);
    };
}

TFraAuftragWarenkorb::~TFraAuftragWarenkorb()
{
    tmPluginRunMainFormHide->Stop();
}

QString TFraAuftragWarenkorb::TempDir() const
{
    if (!TempDirectory.isEmpty())
        return TempDirectory;
    return TApplicationSettings::HasInstance() ? TApplicationSettings::Instance().GetTempDirectory() : QString();
}

void TFraAuftragWarenkorb::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { btnNextClick(); });
    AddSkinButton(QStringLiteral("btnDelete"), nullptr);
    AddSkinButton(QStringLiteral("btnEdit"), nullptr);
    AddSkinButton(QStringLiteral("btnDeleteAll"), [this](TSkinGuiControl *) { btnDeleteAllClick(); });
    AddSkinButton(QStringLiteral("btnPositionAktuellEdit"), nullptr);
    AddSkinButton(QStringLiteral("btnPositionAktuellSave"), nullptr);
    AddSkinButton(QStringLiteral("btnPositionAktuellAnzahlMinus"), nullptr);
    AddSkinButton(QStringLiteral("btnPositionAktuellAnzahlPlus"), nullptr);
    AddSkinButton(QStringLiteral("btnPreisliste"), [this](TSkinGuiControl *) { btnPreislisteClick(); });
    AddSkinButtonWithoutFrame(QStringLiteral("lblPositionAktuell"));
    AddSkinButtonWithoutFrame(QStringLiteral("lblPositionAktuellArtikel"));
    AddSkinButtonWithoutFrame(QStringLiteral("lblPositionAktuellAnzahl"));
    AddSkinLabel(QStringLiteral("lblAuftragBildAnzahl"), QStringLiteral("0"), true, TSkinAlignment::Right);
    AddSkinLabel(QStringLiteral("lblAuftragPreis"), QString(), true, TSkinAlignment::Right);
}

void TFraAuftragWarenkorb::Initialize()
{
    TFraAuftragTask::Initialize();
    LoadSkin();
    // Where the layout ends the strip: its place while a line is edited.
    m_stripLayoutBottom = sbPreview->geometry().bottom();
    // The main window initialises its pages for every new order; the skin's
    // controls live as long as the page, so they are connected once.
    if (!m_connected) {
        m_pluginPanel->Connect(this, SkinController());
        m_editing->ConnectToUiElements();
        m_strip->connectToUiElements();
        if (m_cache)
            m_cache->AddStrip(sbPreview);
        m_connected = true;
    }
    m_strip->SetImageCache(m_cache);
    m_strip->TempDirectory = TempDirectory;
    LoadArtikelBrowser(true);
    if (SkinController()) {
        QStringList alerts;
        SkinController()->GetControlProperties(FraPositionAktuellArtikelAuspraegung, alerts, true);
        FraPositionAktuellArtikelAuspraegung->AlertTexts = alerts;
    }
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::Instance().AuftragFilenameNummernkreis.Reset();
}

void TFraAuftragWarenkorb::ShowTask()
{
    LoadArtikelBrowser(true);
    if (Auftrag()) {
        try {
            Auftrag()->CountVolumes();
        } catch (const std::exception &e) {
            LogError(Format("%s.ShowTask: %s", ClassName(), QString::fromUtf8(e.what())));
        }
    }
    UpdateLabels();
    m_editing->SetAuftrag(Auftrag());
    m_strip->SetAuftrag(Auftrag());
    m_strip->TempDirectory = TempDirectory;
    m_strip->Rebuild(QStringList(), true);
    UpdatePage();
    TFraAuftragTask::ShowTask();
}

void TFraAuftragWarenkorb::AuftragChanged(void *sender)
{
    TFraAuftragTask::AuftragChanged(sender);
    UpdateLabels();
    m_strip->SetAuftrag(Auftrag());
    m_editing->SetAuftrag(Auftrag());
    m_strip->Rebuild(QStringList(), true);
    m_strip->Reprice();
}

void TFraAuftragWarenkorb::AuftragReleasing(TAuftrag *order)
{
    TFraAuftragTask::AuftragReleasing(order);
    m_editing->CancelEdit();
    m_editing->SetAuftrag(nullptr);
    m_strip->SetAuftrag(nullptr);
    m_strip->Rebuild();
}

void TFraAuftragWarenkorb::ArtikelRepositoryChanged(void *sender)
{
    TFraAuftragTask::ArtikelRepositoryChanged(sender);
    // The controllers work on the page's order of now, never on one that went.
    m_strip->SetAuftrag(Auftrag());
    m_editing->SetAuftrag(Auftrag());
    LoadArtikelBrowser(true);
    m_strip->RefreshTiles();
    m_strip->Reprice();
}

void TFraAuftragWarenkorb::UpdateProduktLinie()
{
    if (m_strip->UpdateProduktLinie())
        LoadArtikelBrowser(false);
}

void TFraAuftragWarenkorb::UpdatePage()
{
    if (m_connected)
        m_pluginPanel->UpdateCommandStates();
    // The strip stays: a whole-disc CD order shows there as its own tile.
    sbPreview->setVisible(true);
    m_strip->UpdateButtons();
}

void TFraAuftragWarenkorb::FitStripToPanel()
{
    TSkinGuiPaintbox *box = PaintBox();
    if (!box || !sbPreview)
        return;
    QRect strip = sbPreview->geometry();
    if (m_stripLayoutBottom < strip.top())
        return;
    constexpr int gap = 12;
    // What lies below the strip and beside it: the strip ends above the first of
    // them that shows. Without anything below it, it keeps the layout's place.
    int bottom = -1;
    const auto below = [&](const QRect &r) {
        if (r.isEmpty() || r.top() <= strip.top() || r.right() < strip.left() || r.left() > strip.right())
            return;
        bottom = bottom < 0 ? r.top() - gap : std::min(bottom, r.top() - gap);
    };
    for (TSkinGuiControl *c : box->ControlList())
        if (c && c->IsVisible())
            below(c->GetBoundsRect());
    for (QWidget *w : {static_cast<QWidget *>(edtPositionAktuellAnzahl), static_cast<QWidget *>(FraPositionAktuellArtikelBrowser),
                       static_cast<QWidget *>(FraPositionAktuellArtikelAuspraegung)})
        if (w && !w->isHidden())
            below(w->geometry());
    // Never shorter than the layout made it, never over what shows below.
    const int fitted = bottom < 0 ? m_stripLayoutBottom : std::max(m_stripLayoutBottom, bottom);
    if (fitted != strip.bottom()) {
        strip.setBottom(fitted);
        sbPreview->setGeometry(strip);
        // The tile being edited stays in view when the strip grows shorter.
        const QList<IImageListViewItem *> chosen = sbPreview->SelectedItems();
        if (!chosen.isEmpty())
            sbPreview->EnsureItemVisible(sbPreview->IndexOfItem(chosen.first()));
    }
}

void TFraAuftragWarenkorb::LoadArtikelBrowser(bool selectDefault)
{
    if (!Auftrag())
        return;
    FraPositionAktuellArtikelBrowser->LoadArtikel(Auftrag());
    if (selectDefault)
        FraPositionAktuellArtikelBrowser->SelectDefault();
}

void TFraAuftragWarenkorb::UpdateLabels()
{
    ShowAuftragTotals(PaintBox(), Auftrag());
}

void TFraAuftragWarenkorb::EditingSaved()
{
    UpdateProduktLinie();
    m_strip->Reprice();
    UpdatePage();
    UpdateLabels();
}

void TFraAuftragWarenkorb::FilesDeleted()
{
    UpdateLabels();
    UpdateProduktLinie();
}

void TFraAuftragWarenkorb::btnNextClick()
{
    ICursorSetterPtr cursor = TCursorSetter::Create();
    TGuiValidator::Validate(Auftrag() && Auftrag()->GetBildCount() > 0, sbPreview, TMsgDlgType::Information,
                            QStringLiteral("Bitte wählen Sie die gewünschten Produkte aus."));
    m_editing->CancelEdit();
    if (OnNext)
        OnNext(this);
}

void TFraAuftragWarenkorb::btnPreviousClick()
{
    if (OnPrevious)
        OnPrevious(this);
}

void TFraAuftragWarenkorb::btnPreislisteClick()
{
    ICursorSetterPtr cursor = TCursorSetter::Create();
    TFrmPreisliste dlg(this);
    dlg.LoadArtikel();
    if (DialogRunner)
        DialogRunner(dlg);
    else
        dlg.exec();
}

void TFraAuftragWarenkorb::btnDeleteAllClick()
{
    if (!Auftrag())
        return;
    Auftrag()->ClearPositionen();
    const QString temp = TempDir();
    if (!temp.isEmpty())
        TFileTools::ClearDirectory(temp);
    Auftrag()->CdOnly = false;
    try {
        Auftrag()->CountVolumes();
    } catch (const std::exception &e) {
        LogError(Format("%s.btnDeleteAllClick: %s", ClassName(), QString::fromUtf8(e.what())));
    }
    UpdateLabels();
}

void TFraAuftragWarenkorb::DiscardCdOrder()
{
    TAuftrag *order = Auftrag();
    if (!order)
        return;
    bool cdOrder = false;
    for (TAuftragPositionBild *line : order->GetBildPositionen())
        if (line->ArtikelNr.isEmpty())
            cdOrder = true;
    if (cdOrder) {
        if (MessageDlg(QStringLiteral("Wollen Sie fortfahren und ihre CD ROM Bestellung verwerfen?"),
                       TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes)
            throw EAbort(QStringLiteral("Cancelled"));
        order->ClearPositionen();
        const QString temp = TempDir();
        if (!temp.isEmpty())
            TFileTools::ClearDirectory(temp);
        m_strip->Rebuild(QStringList(), true);
    }
    order->CdOnly = false;
}

void TFraAuftragWarenkorb::InternalPlugin(int kind, const QString &data)
{
    ICursorSetterPtr cursor = TCursorSetter::Create();
    if (kind == 0) {
        if (OnEinzelbild) {
            DiscardCdOrder();
            OnEinzelbild(this, data);
        }
    } else if (kind == 1) {
        if (OnKomplettbild)
            OnKomplettbild(this, data);
    }
}

void TFraAuftragWarenkorb::ShowMainWindow()
{
    if (m_hiddenWindow && !m_hiddenWindow->isVisible())
        m_hiddenWindow->show();
    m_hiddenWindow = nullptr;
}

void TFraAuftragWarenkorb::PluginAfterRun()
{
    ShowMainWindow();
    update();
}

void TFraAuftragWarenkorb::RunPlugin(const TPluginInfo &plugin, const QString &data)
{
    if (!Auftrag())
        return;
    DiscardCdOrder();
    ICursorSetterPtr cursor = TCursorSetter::Create();
    // From the tap until the plug-in's own screen comes up, and from the
    // plug-in's end until its lines stand in the cart, the screen says that
    // the station works.
    auto busy = std::make_unique<TBusyLook>(this);
    busy->UntilAnotherWindowShows();
    std::unique_ptr<IPluginRunner> runner = CreatePluginRunner();
    runner->OnPluginReturned = [this, &busy](IPluginRunner &) {
        PluginAfterRun();
        busy.reset();
        busy = std::make_unique<TBusyLook>(this);
    };
    if (!m_driveLetter.isNull())
        runner->BrowseDrive = m_driveLetter;
    runner->BrowseDir = m_browseDir;

    // The main window comes back and the timer stops however the run ends.
    struct TCleanUp
    {
        TFraAuftragWarenkorb *page;
        ~TCleanUp()
        {
            page->tmPluginRunMainFormHide->Stop();
            page->ShowMainWindow();
        }
    } cleanUp{this};

    // The runner shows the hourglass while it loads the plug-in and the normal
    // pointer over the plug-in's own windows; the warning shows the normal one too.
    cursor.reset();
    QString minVersion;
    QString minBuild;
    if (runner->IsVersionTooOld(plugin, minVersion, minBuild)) {
        const TPluginSettings &s = plugin.Settings();
        LogError(Format("Version of plugin %s to old (%s, build %s). Minimum version is %s (build %s).", s.Id,
                        s.Version, plugin.FileVersion, minVersion, minBuild));
        MessageDlg(Format("Die installierte Version von %s ist zu alt. Bitte installieren Sie eine aktuelle Version.",
                          s.Name),
                   TMsgDlgType::Warning, mbOK);
        return;
    }

    // Lines handed over one by one are judged as they come, so a plug-in offers
    // nothing more (its order protocol) for lines the order cannot take.
    auto passung = std::make_shared<TPassung>(*Auftrag());
    runner->CheckLine = [passung](const TArtikel &artikel) {
        return passung->Add(artikel.ProduktLinie(), artikel.Oberflaeche);
    };
    // Told while the plug-in still runs, so a plug-in that takes its customer
    // back to the order does so after the message; a new hand-over is judged
    // against the cart alone again.
    runner->OnLinesRefused = [this, passung](const QString &why) {
        *passung = TPassung(*Auftrag());
        LogWarning(QStringLiteral("Plug-in lines refused: ") + why);
        MessageDlg(why, TMsgDlgType::Warning, mbOK);
    };
    tmPluginRunMainFormHide->Start(5000);
    runner->Execute(plugin, data, *Auftrag());
    tmPluginRunMainFormHide->Stop();
    ShowMainWindow();
    cursor = TCursorSetter::Create();

    // The files the plug-in handed over; those in its temp folder go once the
    // station holds its own copies, or when the lines are refused.
    const QStringList handedOver = PluginTempFiles(plugin, runner->Positions());
    // Lines refused as they were handed over were told then.
    const bool told = !runner->Refusal.isEmpty();
    const QString why = told ? runner->Refusal : WhyPluginLinesDoNotFit(runner->Positions());
    if (!why.isEmpty()) {
        runner->Positions().clear();
        RemoveFiles(handedOver);
        runner->CleanWorkingDirectory(plugin);
        m_browseDir = runner->BrowseDir;
        cursor.reset();
        busy.reset();
        if (!told) {
            LogWarning(QStringLiteral("Plug-in lines refused: ") + why);
            MessageDlg(why, TMsgDlgType::Warning, mbOK);
        }
        return;
    }

    std::vector<TAuftragPositionBild *> added;
    for (std::unique_ptr<TPluginPosition> &result : runner->Positions()) {
        if (!result || !result->Position)
            continue;
        const QString thumbnail = result->Thumbnail;
        TAuftragPositionBild *line = Auftrag()->AddPosition(std::move(result->Position));
        added.push_back(line);
        if (!line->HasParent())
            m_strip->AddPreviewPosition(line, thumbnail);
    }

    UpdateLabels();
    m_strip->Reprice();
    m_strip->UpdateButtons();
    ImportPluginFiles(added);
    RemoveFiles(handedOver);
    runner->CleanWorkingDirectory(plugin);
    m_browseDir = runner->BrowseDir;
}

QString TFraAuftragWarenkorb::WhyPluginLinesDoNotFit(const std::vector<std::unique_ptr<TPluginPosition>> &lines) const
{
    TPassung passung(*Auftrag());
    for (const std::unique_ptr<TPluginPosition> &result : lines)
        if (result && result->Position)
            if (QString why = passung.Add(result->Position->ProduktLinie(), result->Position->OberflaecheSupported);
                !why.isEmpty())
                return why;
    return {};
}

QStringList TFraAuftragWarenkorb::PluginTempFiles(const TPluginInfo &plugin,
                                                  const std::vector<std::unique_ptr<TPluginPosition>> &lines)
{
    const QString temp = QFileInfo(QFileInfo(plugin.DllPath).absolutePath() + QStringLiteral("/temp")).canonicalFilePath();
    QStringList files;
    if (temp.isEmpty())
        return files;
    for (const std::unique_ptr<TPluginPosition> &result : lines) {
        if (!result || !result->Position)
            continue;
        const QString file =
            QFileInfo(QDir(result->Position->Directory).filePath(result->Position->Filename)).canonicalFilePath();
        if (!file.isEmpty() && file.startsWith(temp + u'/'))
            files << file;
    }
    return files;
}

void TFraAuftragWarenkorb::RemoveFiles(const QStringList &files)
{
    for (const QString &file : files)
        if (QFileInfo(file).isFile() && !QFile::remove(file))
            LogWarning(Format("Could not delete %s", file));
}

void TFraAuftragWarenkorb::ImportPluginFiles(const std::vector<TAuftragPositionBild *> &lines)
{
    TStripImportTiles tiles(sbPreview);
    TAuftragCustomFileImportController import(this);
    import.TempDirectory = TempDir();
    import.Counter = FileCounter;
    import.Execute(&tiles, *Auftrag(), 0);
    // The plug-in's folder is emptied afterwards: every new line must now point
    // at a complete copy of its own, else the folder (and the files) stay.
    QStringList missing;
    for (TAuftragPositionBild *line : lines) {
        const QFileInfo copy(QDir(line->Directory).filePath(line->Filename));
        if (line->CopyState == TAuftragPositionBild::CopyOnMedium || !copy.isFile())
            missing << copy.filePath();
    }
    if (!missing.isEmpty())
        throw Exception(Format("%s.RunPlugin: files not copied: %s", ClassName(), missing.join(QStringLiteral(", "))));
}

void TFraAuftragWarenkorb::keyPressEvent(QKeyEvent *event)
{
    // Keys sent to the page itself are swallowed.
    event->accept();
}

} // namespace pelvaro
