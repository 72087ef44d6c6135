/*
 * Draws the pages of a project off screen, keeps each result as a JPEG and shows one at a time in
 * a modal dialog with paging and closing. The dialog holds back its definition, pages and start
 * index until it is first shown, then hands them to the frame and initialises it. In the frame,
 * paging goes through MoveBy to ShowPage, which takes the page's cache slot or has RenderPage fill
 * it, decodes the JPEG and lets ShowPicture scale it into the panel. A single hidden canvas serves
 * all renders, so Initialize must have run before a page can be shown. Closing runs back through
 * the OnClose callback, which accepts the dialog.
 */
#include "ufrapluginkonfigurationpreview.h"

#include "business/settings/uapplicationsettings.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "system/platform/uscreenresolution.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QShortcut>

namespace pelvaro {

namespace {
const QString kDefaultSkin = QStringLiteral("layout_vollbildvorschau.xml");
const QString kNormal = QStringLiteral("Normal");
// HighResolution compares the combo box text with this constant, so the entry offered and the text
// compared have to stay the same string.
const QString kHigh = QStringLiteral("Hochauflösend");
} // namespace

TFraPluginKonfigurationPreview::TFraPluginKonfigurationPreview(QWidget *owner) : TFraPluginTask(owner)
{
    setObjectName(QStringLiteral("FraPreview"));
    SkinFile = kDefaultSkin;
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen.Width(), screen.Height());
    pnlLayoutEditor = new QWidget(this);
    pnlLayoutEditor->setObjectName(QStringLiteral("pnlLayoutEditor"));
    imgPreview = new QLabel(pnlLayoutEditor);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    lblPage = new QLabel(this);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setAlignment(Qt::AlignCenter);
    lblPage->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: bold; }")
                               .arg(KioskLook::Colour(KioskLook::TColourRole::Text).name())
                               .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Subheading)));
    cbxAufloesung = new QComboBox(this);
    cbxAufloesung->setObjectName(QStringLiteral("cbxAufloesung"));
    // The order matters: SetHighResolution and Initialize choose by position, 0 for Normal and 1
    // for Hochauflösend.
    cbxAufloesung->addItems({kNormal, kHigh});
    cbxAufloesung->setStyleSheet(QStringLiteral("QComboBox { font-size: %1px; } QComboBox QAbstractItemView::item { min-height: %2px; }")
                                     .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body))
                                     .arg(look.minTouch));
    // Connected after the entries are added, so that filling the box does not reach the handler.
    // Until a page has been shown m_current is -1 and a change of quality draws nothing;
    // afterwards ShowPage reads the new quality from the box itself.
    connect(cbxAufloesung, &QComboBox::currentIndexChanged, this, [this] {
        if (m_current >= 0)
            GuardedRun([this] { ShowPage(m_current); });
    });
}

TFraPluginKonfigurationPreview::~TFraPluginKonfigurationPreview() = default;

// Every click runs through GuardedRun, so a page that cannot be drawn is reported there and its
// exception does not travel on into the skin's click handling.
void TFraPluginKonfigurationPreview::CreateSkinControls()
{
    TFraPluginTask::CreateSkinControls();
    btnClose = AddSkinButton(QStringLiteral("btnClose"), [this](TSkinGuiControl *) { GuardedRun([this] { Close(); }); });
    btnPageNext = AddSkinButton(QStringLiteral("btnPageNext"), [this](TSkinGuiControl *) { GuardedRun([this] { Next(); }); });
    btnPagePrevious =
        AddSkinButton(QStringLiteral("btnPagePrevious"), [this](TSkinGuiControl *) { GuardedRun([this] { Previous(); }); });
    btnPageFirst = AddSkinButton(QStringLiteral("btnPageFirst"), [this](TSkinGuiControl *) { GuardedRun([this] { First(); }); });
    btnPageLast = AddSkinButton(QStringLiteral("btnPageLast"), [this](TSkinGuiControl *) { GuardedRun([this] { Last(); }); });
}

// Runs an action started by the user and keeps its exceptions here. EAbort ends the action
// silently and is caught ahead of the general handler; other standard exceptions go to the
// application settings, or just to the log while no settings instance exists.
void TFraPluginKonfigurationPreview::GuardedRun(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::Instance().HandleException(QString(), e, 0, true);
        else
            TApplicationSettings::LogException(ClassName(), e);
    }
}

void TFraPluginKonfigurationPreview::UpdateSkinFileName(bool force)
{
    QString file = kDefaultSkin;
    if (Definition && !Definition->VollbildVorschauSkinFile.isEmpty() && TApplicationSettings::HasInstance()) {
        const QString dir = TPluginApplicationSettings::Instance().GetSkinDirectory();
        const QString own = Definition->VollbildVorschauSkinFile;
        // Only a file of the skin folder itself.
        if (!own.contains(u'/') && !own.contains(u'\\') && own != QLatin1String("..")
            && QFileInfo(dir + u'/' + own).isFile())
            file = own;
    }
    // m_skinInUse starts out empty, so the first call gets past this check even without force.
    if (file == m_skinInUse && !force)
        return;
    LogInfo(Format("Reloading Skin %s", file));
    SkinFile = file;
    m_skinInUse = file;
    // Before there is a skin controller the name is merely stored in SkinFile; Initialize calls
    // InitSkin right after this method.
    if (SkinController())
        ReloadSkin();
}

// Definition, Pages and InitialIndex have to be set before this call, and the panel should have
// its size, because the cache and the canvas are sized from them here. The cache has one slot per
// page, so replacing Pages later would need another initialisation.
void TFraPluginKonfigurationPreview::Initialize()
{
    TFraPluginTask::Initialize();
    UpdateSkinFileName(true);
    InitSkin();
    // Cleared first because resize alone would keep pictures of earlier pages in their slots.
    m_cache.clear();
    m_cache.resize(Pages.size());
    m_canvas = new TFraLayoutEditor();
    m_canvas->Name = QStringLiteral("FraLayoutEditorPreview");
    m_canvas->BackgroundColor = palette().color(QPalette::Button);
    m_canvas->OuterFrame = false;
    m_canvas->UsePreviewImages = false;
    m_canvas->RenderOnDemand = true;
    PaintBox()->AddControl(m_canvas, true);
    m_canvas->SetVisible(false);
    m_canvas->SetBounds(0, 0, std::max(1, pnlLayoutEditor->width()), std::max(1, pnlLayoutEditor->height()));
    imgPreview->setGeometry(pnlLayoutEditor->rect());
    // Signals are blocked so that going back to Normal does not draw a page through the combo box
    // handler; the start page is shown explicitly below.
    cbxAufloesung->blockSignals(true);
    cbxAufloesung->setCurrentIndex(0);
    cbxAufloesung->blockSignals(false);
    // With 5 pages an InitialIndex of 7 becomes 4 and one of -1 becomes 0. The check for no pages
    // must come first, as std::clamp needs an upper bound that is not below the lower one.
    if (!Pages.empty())
        ShowPage(std::clamp(InitialIndex, 0, int(Pages.size()) - 1));
    else
        UpdateButtons();
}

bool TFraPluginKonfigurationPreview::HighResolution() const
{
    return cbxAufloesung->currentText() == kHigh;
}

void TFraPluginKonfigurationPreview::SetHighResolution(bool high)
{
    cbxAufloesung->setCurrentIndex(high ? 1 : 0);
}

// Gives null for an index out of range and for a page not drawn yet. The cache keeps ownership,
// and the pointer ends when the page is drawn again in the other quality.
const TPagePreviewData *TFraPluginKonfigurationPreview::Cached(int index) const
{
    return index >= 0 && index < int(m_cache.size()) ? m_cache[size_t(index)].get() : nullptr;
}

// Draws one page on the hidden canvas and returns it as a JPEG; the caller decides whether to put
// it in the cache. The render is counted before the drawing starts, so an attempt that fails
// counts too.
std::unique_ptr<TPagePreviewData> TFraPluginKonfigurationPreview::RenderPage(TPluginProjektPageLayout *page, bool high)
{
    auto data = std::make_unique<TPagePreviewData>();
    data->HighResolution = high;
    ++m_renders;
    try {
        // The hidden canvas holds the whole page (a spread too) at the full-screen
        // zoom, even where that is larger than the panel: the picture is fitted
        // into the panel when shown, never cut.
        const TScreenResolution screen = SkinEnvironment::ScreenResolution();
        QSize room(std::max(1, pnlLayoutEditor->width()), std::max(1, pnlLayoutEditor->height()));
        if (Definition) {
            // At least 1, because the sizes below are divided by it.
            const int factor = std::max(1, Definition->GetPreviewFactor(screen, true));
            const QPoint margin = Definition->GetMargin(true, factor);
            // For a Width of 4000, a Height of 3000, a factor of 4 and margins of 10 the canvas
            // needs 2000 + 20 + 16 = 2036 by 750 + 20 + 16 = 786. A panel of 900 by 800 then gives
            // a room of 2036 by 800, since expandedTo takes the larger value in each direction.
            room = room.expandedTo(QSize(2 * Definition->Width / factor + 2 * margin.x() + 16,
                                         Definition->Height / factor + 2 * margin.y() + 16));
        }
        m_canvas->SetBounds(0, 0, room.width(), room.height());
        m_canvas->LoadLayout(page, Definition, screen, true);
        // Runs after LoadLayout because the areas belong to the page just loaded. The flag is set
        // for both qualities and is the one drawing setting here that differs between them.
        for (int i = 0; i < m_canvas->AreaCount(); ++i)
            if (auto *image = dynamic_cast<TPluginImageArea *>(m_canvas->AreaAt(i)))
                image->SmoothDraw = high;
        QBuffer buffer(&data->Jpeg);
        buffer.open(QIODevice::WriteOnly);
        m_canvas->SaveToJpegStream(buffer, dfContentOnly);
        m_canvas->Reset();
    } catch (...) {
        // The canvas is shared by all pages, so it is reset on the failing way out as well before
        // the exception goes on to ShowPage.
        m_canvas->Reset();
        throw;
    }
    return data;
}

// An index out of range is ignored. A slot holds one quality at a time: viewing a page in Normal,
// then Hochauflösend, then Normal again renders it three times, while paging away and back in one
// quality reuses the JPEG. The slot and m_current are assigned after RenderPage has returned, so a
// failed render leaves both as they were.
void TFraPluginKonfigurationPreview::ShowPage(int index)
{
    PELVARO_TRY
    {
        if (index < 0 || index >= int(Pages.size()))
            return;
        ICursorSetterPtr cursor = TCursorSetter::Create();
        const bool high = HighResolution();
        std::unique_ptr<TPagePreviewData> &slot = m_cache[size_t(index)];
        if (!slot || slot->HighResolution != high)
            slot = RenderPage(Pages[size_t(index)], high);
        m_current = index;
        QImage picture;
        if (!picture.loadFromData(slot->Jpeg, "JPEG"))
            throw Exception(Format("Page %d: the preview picture cannot be read", index + 1));
        m_picture = picture;
        ShowPicture();
        if (index < PageCaptions.size())
            lblPage->setText(PageCaptions[index]);
        UpdateButtons();
    }
    PELVARO_RETHROW("%s.ShowPage", ClassName());
}

// Scales from the full decoded picture each time, so repeated resizing does not add up losses.
void TFraPluginKonfigurationPreview::ShowPicture()
{
    imgPreview->setGeometry(pnlLayoutEditor->rect());
    if (m_picture.isNull()) {
        imgPreview->clear();
        return;
    }
    // The room is capped at the picture's own size, so a picture is shrunk but not enlarged: 2000
    // by 800 in a label of 1000 by 700 is shown as 1000 by 400, while 600 by 400 keeps its size.
    // The lower bound of 1 by 1 avoids scaling to an empty size.
    const QSize room = imgPreview->size().boundedTo(m_picture.size()).expandedTo(QSize(1, 1));
    imgPreview->setPixmap(QPixmap::fromImage(m_picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Paging stops at both ends without wrapping round. On page index 2 of 5, Last passes 5 - 2 - 1 =
// 2 and lands on 4; First on the first page passes 0, and nothing is redrawn.
void TFraPluginKonfigurationPreview::MoveBy(int delta)
{
    const int target = m_current + delta;
    if (target < 0 || target >= int(Pages.size()) || delta == 0)
        return;
    ShowPage(target);
}

void TFraPluginKonfigurationPreview::Close()
{
    if (OnClose)
        OnClose();
}

// The buttons are null until CreateSkinControls has run, hence the checks. While no page is shown
// m_current is -1, which disables both Previous and Next. First and Last stay enabled because
// MoveBy ignores a move that leads nowhere.
void TFraPluginKonfigurationPreview::UpdateButtons()
{
    const int last = int(Pages.size()) - 1;
    if (btnPagePrevious)
        btnPagePrevious->SetEnabled(m_current > 0);
    if (btnPageNext)
        btnPageNext->SetEnabled(m_current >= 0 && m_current < last);
    if (btnPageFirst)
        btnPageFirst->SetEnabled(true);
    if (btnPageLast)
        btnPageLast->SetEnabled(true);
}

// The base class handles the new size first, then the picture is fitted to the panel again. The
// page itself is not rendered anew.
void TFraPluginKonfigurationPreview::resizeEvent(QResizeEvent *event)
{
    TFraPluginTask::resizeEvent(event);
    ShowPicture();
}

// ---------------------------------------------------------------- form

TFrmPluginKonfigurationPreview::TFrmPluginKonfigurationPreview(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmPluginKonfigurationPreview"));
    setWindowTitle(QStringLiteral("Vorschau"));
    setModal(true);
    resize(912, 629);
    FraPreview = new TFraPluginKonfigurationPreview(this);
}

TFrmPluginKonfigurationPreview::~TFrmPluginKonfigurationPreview() = default;

// Copies the pointers, not the pages, so the pages must outlive the form. FormActivate passes the
// list on once; a later call no longer reaches the frame.
void TFrmPluginKonfigurationPreview::SetPages(const std::vector<TPluginProjektPageLayout *> &pages, int currentIndex)
{
    m_pages = pages;
    m_current = currentIndex;
}

void TFrmPluginKonfigurationPreview::SetShortcuts()
{
    // A second call must not add the keys again: Qt treats two shortcuts on the same key as
    // ambiguous and then does not emit activated.
    if (!m_previous) {
        m_previous = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
        connect(m_previous, &QShortcut::activated, this, [this] { FraPreview->Previous(); });
        m_next = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
        connect(m_next, &QShortcut::activated, this, [this] { FraPreview->Next(); });
    }
}

void TFrmPluginKonfigurationPreview::FormActivate()
{
    // A dialog can receive several show events, but the frame is set up once. The flag is set
    // before the work, so a failed setup is not repeated either.
    if (m_activated)
        return;
    m_activated = true;
    setUpdatesEnabled(false);
    // Without a window manager the maximised form is the whole screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    // The frame gets its size before Initialize, which measures the panel for the canvas and the
    // picture.
    FraPreview->setGeometry(rect());
    FraPreview->Definition = m_definition;
    FraPreview->Pages = m_pages;
    FraPreview->InitialIndex = m_current;
    try {
        FraPreview->Initialize();
    } catch (...) {
        // Updates were switched off to hide the half-built frame and have to come back on this way
        // out too.
        setUpdatesEnabled(true);
        throw;
    }
    FraPreview->OnClose = [this] { accept(); };
    FraPreview->Activate();
    setUpdatesEnabled(true);
}

void TFrmPluginKonfigurationPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        FormActivate();
    } catch (const std::exception &e) {
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::Instance().HandleException(Format("%s.FormActivate", ClassName()), e, 0, true);
        // Nothing to show: the customer is back on the design step at once.
        reject();
    }
}

void TFrmPluginKonfigurationPreview::Action1Execute()
{
    // Escape follows the button's state, and while the skin has produced no close button it does
    // nothing.
    if (FraPreview->btnClose && FraPreview->btnClose->IsEnabled())
        FraPreview->Close();
}

void TFrmPluginKonfigurationPreview::keyPressEvent(QKeyEvent *event)
{
    // QDialog would answer Escape with reject(). Handling it here sends it through Close and
    // OnClose, which accept the dialog, and the event is consumed even when the close button is
    // disabled.
    if (event->key() == Qt::Key_Escape) {
        Action1Execute();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace pelvaro
