/*
 * Carries a wizard page from layout loading through showing and hiding, follows the changes of one
 * order, and passes skin commands to the registered dispatchers. LoadSkin makes the paint box and
 * the subclass's controls once, then ApplyLayout tries the layout directories in turn and keeps
 * the controller that succeeded. ShowTask starts that load itself when there is neither a
 * controller nor an error page. A null m_skinController means that no layout is in force, so the
 * methods using it test it first.
 */
#include "ufraauftragtask.h"

#include "ufracommanddispatcher.h"
#include "umessagedlg.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskinpage.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/platform/ustationwatch.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace pelvaro {

TFraAuftragTask::TFraAuftragTask(QWidget *owner) : QWidget(owner)
{
    SkinPage::PrepareLook(this);
    // The lambda makes a virtual call when the notice arrives, so a subclass's override is
    // reached. It captures this, which is why the destructor must detach it.
    m_articleListener = TArtikelRepository::Instance().AttachChanged([this] { ArtikelRepositoryChanged(nullptr); });
}

TFraAuftragTask::~TFraAuftragTask()
{
    // Virtual calls made from here no longer reach a subclass: AuftragReleasing runs in its empty
    // base version. A subclass whose override must still run has to let go of the order in its own
    // destructor.
    SetAuftrag(nullptr);
    TArtikelRepository::Instance().DetachChanged(m_articleListener);
    SkinPage::TearDown(this, m_dispatchers, &TFraCommandDispatcher::m_tasks, m_skinController.get());
}

// Defaults for subclasses to override. Until they do, CanGoNext refuses, and CloseQuery and
// HandleShortCut leave the caller's flag as it was.
void TFraAuftragTask::AuftragChanged(void *) {}
void TFraAuftragTask::ArtikelRepositoryChanged(void *) {}
void TFraAuftragTask::CreateSkinControls() {}
void TFraAuftragTask::Initialize() {}
void TFraAuftragTask::GoNext() {}
bool TFraAuftragTask::CanGoNext() { return false; }
void TFraAuftragTask::CloseQuery(QObject *, bool &) {}
void TFraAuftragTask::HandleShortCut(int, bool &) {}

void TFraAuftragTask::LoadSkin()
{
    try {
        // The paint box comes before CreateSkinControls because AddSkinButton and AddSkinLabel put
        // their controls into it. A repeated call does not create the controls twice.
        if (!m_paintBox) {
            m_paintBox = SkinPage::CreatePaintBox(this);
            CreateSkinControls();
        }
        if (!m_skinController)
            ApplyLayout();
    } catch (const std::exception &e) {
        ShowLoadError(ExceptionMessage(e));
    }
}

void TFraAuftragTask::ApplyLayout()
{
    // The page's layout, else the shipped one of the same name: a page is never
    // shown half-built.
    QString error;
    for (const QString &directory : {QString(), TSkinController::FallbackSkinDirectory()}) {
        // Each attempt gets a controller of its own, which becomes m_skinController only after
        // ApplySkin has returned without an exception.
        auto controller = std::make_unique<TSkinController>();
        controller->SetOnCommand([this](TSkinControlCommandRepository *, const QString &command,
                                        const QStringList &parameters) { SkinCommandClick(this, command, parameters); });
        controller->SetLayoutDirectory(directory);
        try {
            controller->ApplySkin(this, SkinFile);
            m_skinController = std::move(controller);
            if (!error.isEmpty())
                LogWarning(Format("Layout %s of %s replaced by the default layout", SkinFile, ClassName()));
            return;
        } catch (const std::exception &e) {
            controller->ClearSkin();
            const QString message = ExceptionMessage(e);
            LogError(Format("Layout %s of %s could not be loaded: %s", SkinFile, ClassName(), message));
            // The first failure is the one reported, so the message names the trouble with the
            // page's own layout even when the fallback fails as well. A filled error also tells
            // the success branch that the fallback was used.
            if (error.isEmpty())
                error = message;
        }
    }
    ShowLoadError(error);
}

void TFraAuftragTask::ShowLoadError(const QString &message)
{
    const QString text = QStringLiteral("Fehler beim Laden von Frame ") + ClassName() + QStringLiteral(":\r\n") + message;
    // The page itself says what is wrong, in place of the layout.
    if (!m_errorPage) {
        // The label is built once and kept; later errors only replace its text, size and stacking.
        m_errorPage = new QLabel(this);
        m_errorPage->setObjectName(QStringLiteral("lblLoadError"));
        m_errorPage->setAlignment(Qt::AlignCenter);
        m_errorPage->setWordWrap(true);
        m_errorPage->setAutoFillBackground(true);
        m_errorPage->setMargin(48);
        QPalette pal = m_errorPage->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        m_errorPage->setPalette(pal);
        QFont font = m_errorPage->font();
        font.setPixelSize(24);
        m_errorPage->setFont(font);
    }
    m_errorPage->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_errorPage->setGeometry(rect());
    m_errorPage->raise();
    m_errorPage->show();
    ShowMessage(text);
}

void TFraAuftragTask::ShowTask()
{
    // Once an error page exists, showing the page again does not retry the load.
    if (!m_skinController && !m_errorPage)
        LoadSkin();
    if (m_skinController) {
        SkinPage::ShowBackground(this, *m_skinController);
        m_skinController->SwapIn(); // renders the page
    }
    if (m_paintBox) {
        // Rendered again only when the box takes another size (or no skin
        // rendered it): a full page is 8 MiB at 1920x1080.
        const bool resized = m_paintBox->geometry() != rect();
        // The comparison above must come first, since this call makes the two rectangles equal.
        m_paintBox->setGeometry(rect());
        if (resized || !m_skinController)
            m_paintBox->Draw();
    }
    if (m_errorPage) {
        m_errorPage->setGeometry(rect());
        // Keeps the label above the paint box, which fills the same rectangle.
        m_errorPage->raise();
    }
    show();
    StationWatch::NoteScreen(objectName());
    LogInfo(QStringLiteral("Show frame %1").arg(objectName()));
}

void TFraAuftragTask::HideTask()
{
    hide();
    // Counterpart of SwapIn in ShowTask, called once the page is off the screen.
    if (m_skinController)
        m_skinController->SwapOut();
}

void TFraAuftragTask::SetAuftrag(TAuftrag *auftrag)
{
    // AuftragReleasing runs while m_auftrag still points to the old order and the listener is
    // still attached, so an override can finish its work with both. Setting the same order again
    // skips this call and merely renews the listener, so changes are not reported twice. Null lets
    // go of the order without taking another.
    if (m_auftrag && m_auftrag != auftrag)
        AuftragReleasing(m_auftrag);
    if (m_auftrag && m_orderListener)
        m_auftrag->DetachChanged(m_orderListener);
    m_orderListener = 0;
    m_auftrag = auftrag;
    // The order is captured by value, so the notice carries the order it was attached to. A handle
    // of 0 is read above as no listener.
    if (m_auftrag)
        m_orderListener = m_auftrag->AttachChanged([this, order = m_auftrag] { AuftragChanged(order); });
}

void TFraAuftragTask::SetCommandState(const QString &command, const QStringList &parameters,
                                      const QString &customState, int state)
{
    // Without a controller the state is dropped, not stored for later, so callers must set it
    // again after the layout has loaded.
    if (m_skinController)
        m_skinController->SetCommandState(command, parameters, customState, state);
}

std::vector<TSkinCommand *> TFraAuftragTask::FindCommands(const QString &prefix) const
{
    if (!m_skinController)
        return {};
    return m_skinController->FindCommands(prefix);
}

TSkinGuiButton *TFraAuftragTask::AddSkinButton(const QString &name, std::function<void(TSkinGuiControl *)> onClick)
{
    // The paint box is used unchecked below, so this may be called only after LoadSkin has created
    // it, for example from CreateSkinControls.
    auto *button = new TSkinGuiButton();
    button->Name = name;
    // An empty function is not assigned, which leaves the button's own default for OnClick in
    // place.
    if (onClick)
        button->OnClick = std::move(onClick);
    m_paintBox->AddControl(button, true);
    return button;
}

TSkinGuiButton *TFraAuftragTask::AddSkinButtonWithoutFrame(const QString &name)
{
    TSkinGuiButton *button = AddSkinButton(name, nullptr);
    button->ShowHighlightFrame = false;
    return button;
}

TSkinGuiLabel *TFraAuftragTask::AddSkinLabel(const QString &name, const QString &caption, bool transparent,
                                             TSkinAlignment alignment)
{
    auto *label = new TSkinGuiLabel();
    label->Name = name;
    label->SetCaption(caption);
    label->Alignment = alignment;
    label->SetTransparent(transparent);
    m_paintBox->AddControl(label, true);
    return label;
}

void TFraAuftragTask::RegisterDispatcher(TFraCommandDispatcher *dispatcher)
{
    // Writes the page's side of the link only; TFraCommandDispatcher::AddTask fills both lists.
    // Registering twice makes the dispatcher hear each click twice, while UnregisterDispatcher
    // removes every entry of it.
    m_dispatchers.push_back(dispatcher);
}

void TFraAuftragTask::UnregisterDispatcher(TFraCommandDispatcher *dispatcher)
{
    m_dispatchers.erase(std::remove(m_dispatchers.begin(), m_dispatchers.end(), dispatcher), m_dispatchers.end());
}

void TFraAuftragTask::SkinCommandClick(QObject *sender, const QString &command, const QStringList &parameters)
{
    // The loop runs over a copy because a handler may register or unregister dispatchers, which
    // would invalidate iterators into m_dispatchers. One added during a click hears the next click
    // first.
    const std::vector<TFraCommandDispatcher *> dispatchers = m_dispatchers;
    for (TFraCommandDispatcher *d : dispatchers)
        d->CommandClick(sender, command, parameters);
}

void TFraAuftragTask::paintEvent(QPaintEvent *)
{
    // The paint box draws the whole surface; a page without one shows its parent's colour.
    if (!m_paintBox) {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
    }
}

} // namespace pelvaro

namespace pelvaro {

void TFraAuftragTask::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    TPressGuard::ScreenShown(this);
}

void TFraAuftragTask::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before LoadSkin has run, so both children may still be null.
    if (m_paintBox)
        m_paintBox->setGeometry(rect());
    if (m_errorPage)
        m_errorPage->setGeometry(rect());
}

} // namespace pelvaro
