/*
 * Runs the skin of one wizard step. InitSkin builds the paint box once and a new skin controller
 * on each call; the controller's command callback leads to DoSkinCommand and from there to the
 * registered dispatchers. Activate and Deactivate swap the skin in and out around showing and
 * hiding the widget. Methods that may run before InitSkin test the controller or the paint box for
 * null, while AddSkinButton needs the paint box to exist. The plug-in id provider is shared by all
 * steps and guarded by a mutex.
 */
#include "ufraplugintask.h"

#include "ufraplugincommanddispatcher.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinpage.h"
#include "system/uexception.h"

#include <QMutex>
#include <QPainter>
#include <algorithm>

namespace pelvaro {

namespace {

// Guards g_pluginId, which is static state shared by all steps and may be replaced while another
// thread reads it.
QMutex g_mutex;
std::function<QString()> g_pluginId;

} // namespace

TFraPluginTask::TFraPluginTask(QWidget *owner) : QWidget(owner)
{
    SkinPage::PrepareLook(this);
    resize(921, 510);
}

TFraPluginTask::~TFraPluginTask()
{
    // Runs in the destructor body because the dispatcher list and the controller are members and
    // still alive here.
    SkinPage::TearDown(this, m_dispatchers, &TFraPluginCommandDispatcher::m_frames, m_skinController.get());
}

void TFraPluginTask::SetPluginIdProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&g_mutex);
    g_pluginId = std::move(provider);
}

QString TFraPluginTask::PluginId()
{
    std::function<QString()> provider;
    {
        // The provider is copied under the lock and called after its release. A provider that
        // itself calls PluginId or SetPluginIdProvider would otherwise block on this non-recursive
        // mutex.
        QMutexLocker lock(&g_mutex);
        provider = g_pluginId;
    }
    return provider ? provider() : QString();
}

void TFraPluginTask::InitSkin()
{
    PELVARO_TRY
    {
        if (!m_paintBox) {
            // The paint box has to be set before CreateSkinControls, since AddSkinButton adds to
            // it. A second InitSkin skips both, so no button is added twice.
            m_paintBox = SkinPage::CreatePaintBox(this);
            CreateSkinControls();
        }
        if (m_skinController)
            m_skinController->ClearSkin();
        m_skinController = std::make_unique<TSkinController>();
        m_skinController->SetOnCommand(
            [this](TSkinControlCommandRepository *sender, const QString &command, const QStringList &parameters) {
                DoSkinCommand(sender, command, parameters);
            });
        UpdateSkinVariables();
        // A step that learns its skin later (the design step) applies none yet.
        if (!SkinFile.isEmpty())
            m_skinController->ApplySkin(this, SkinFile);
    }
    catch (const EAbort &)
    {
        // Passed on unwrapped, so that callers can still tell a silent cancel from a loading
        // error.
        throw;
    }
    catch (const std::exception &e)
    {
        throw ApplicationException(Format("%s.InitSkin: Error loading skin", ClassName()), e);
    }
}

void TFraPluginTask::UpdateSkinVariables()
{
    if (!m_skinController)
        return;
    // Emptied first, so that a reload does not leave a second PLUGINID entry behind.
    m_skinController->Variables.clear();
    m_skinController->Variables.append(QStringLiteral("PLUGINID=") + PluginId());
}

void TFraPluginTask::Finalize()
{
    if (m_skinController)
        m_skinController->ClearSkin();
}

void TFraPluginTask::Activate()
{
    if (m_skinController) {
        SkinPage::ShowBackground(this, *m_skinController);
        m_skinController->SwapIn();
    }
    if (m_paintBox) {
        // Qt holds back the resize event of a hidden widget until it is shown, so the paint box is
        // fitted to the frame here, before show().
        m_paintBox->setGeometry(rect());
        m_paintBox->Draw();
    }
    show();
}

void TFraPluginTask::PrefetchSkin() const
{
    if (m_skinController)
        m_skinController->Prefetch();
}

void TFraPluginTask::Deactivate()
{
    if (m_skinController)
        m_skinController->SwapOut();
    hide();
}

void TFraPluginTask::HandleShortCut(int, bool &) {}

void TFraPluginTask::UpdateSize()
{
    if (m_skinController && !SkinFile.isEmpty())
        m_skinController->AdjustSize(SkinFile);
    if (m_paintBox) {
        m_paintBox->setGeometry(rect());
        m_paintBox->ResizeBuffer();
        // A hidden step is not drawn here; Activate draws it when it comes on screen.
        if (isVisible())
            m_paintBox->Draw();
    }
}

void TFraPluginTask::ReloadSkin()
{
    // Keeps the controller, and with it the command handler InitSkin installed. The variables are
    // renewed before ApplySkin, and a hidden step is left for Activate to swap in.
    if (!m_skinController)
        return;
    UpdateSkinVariables();
    m_skinController->ClearSkin();
    if (SkinFile.isEmpty())
        return;
    m_skinController->ApplySkin(this, SkinFile);
    if (isVisible())
        m_skinController->SwapIn();
}

void TFraPluginTask::SetCommandState(const QString &command, int state, const QString &customState)
{
    if (m_skinController)
        m_skinController->SetCommandState(command, {}, customState, state);
}

int TFraPluginTask::GetCommandState(const QString &command, const QStringList &parameters) const
{
    return m_skinController ? m_skinController->GetCommandState(command, parameters) : 0;
}

bool TFraPluginTask::EvaluateCommandExpression(const QString &command, int property, bool defaultValue) const
{
    return m_skinController ? m_skinController->EvaluateCommandExpression(command, property, defaultValue)
                            : defaultValue;
}

TSkinGuiButton *TFraPluginTask::AddSkinButton(const QString &name, TSkinNotifyEvent onClick)
{
    auto *button = new TSkinGuiButton();
    button->Name = name;
    if (onClick)
        button->OnClick = std::move(onClick);
    m_paintBox->AddControl(button, true);
    return button;
}

void TFraPluginTask::AddDispatcher(TFraPluginCommandDispatcher *dispatcher)
{
    // Null and repeated registrations are ignored, so a dispatcher added twice still runs a
    // command once.
    if (dispatcher && std::find(m_dispatchers.begin(), m_dispatchers.end(), dispatcher) == m_dispatchers.end())
        m_dispatchers.push_back(dispatcher);
}

void TFraPluginTask::RemoveDispatcher(TFraPluginCommandDispatcher *dispatcher)
{
    m_dispatchers.erase(std::remove(m_dispatchers.begin(), m_dispatchers.end(), dispatcher), m_dispatchers.end());
}

void TFraPluginTask::DoSkinCommand(TSkinControlCommandRepository *sender, const QString &command,
                                   const QStringList &parameters)
{
    // A command may end the wizard and with it a dispatcher: walk a copy.
    const std::vector<TFraPluginCommandDispatcher *> dispatchers = m_dispatchers;
    // Each entry of the copy is looked up in the live list before it is called, which compares the
    // pointer without following it. With A, B and C registered, if A removes B, then A and C run
    // and B is skipped.
    for (TFraPluginCommandDispatcher *d : dispatchers)
        if (std::find(m_dispatchers.begin(), m_dispatchers.end(), d) != m_dispatchers.end())
            d->ExecuteCommand(sender, command, parameters);
}

void TFraPluginTask::paintEvent(QPaintEvent *)
{
    // The paint box draws the whole surface; without one the parent's colour shows.
    if (!m_paintBox) {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
    }
}

void TFraPluginTask::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    TPressGuard::ScreenShown(this);
}

void TFraPluginTask::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_paintBox && m_paintBox->geometry() != rect())
        m_paintBox->setGeometry(rect());
}

} // namespace pelvaro
