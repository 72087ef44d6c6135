/*
 * Adds a button to the cart page that passes the wish for a further disc to the OnMoreDiscs
 * handler, and turns off updates in the plug-in panel.
 */
#include "ufraauftragwarenkorbkiosk.h"

#include "gui/plugin/ufraauftragwarenkorbpluginpanel.h"
#include "gui/skin/uskinguicontrols.h"
#include "system/ucursorsetter.h"

namespace pelvaro {

TFraAuftragWarenkorbKiosk::TFraAuftragWarenkorbKiosk(QWidget *owner) : TFraAuftragWarenkorb(owner) {}

void TFraAuftragWarenkorbKiosk::CreateSkinControls()
{
    TFraAuftragWarenkorb::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnMoreDiscs"), [this](TSkinGuiControl *) { btnMoreDiscsClick(); });
}

void TFraAuftragWarenkorbKiosk::Initialize()
{
    TFraAuftragWarenkorb::Initialize();
    PluginPanel().UpdatesAllowed = false;
}

void TFraAuftragWarenkorbKiosk::RefreshPluginPanel()
{
    PluginPanel().RefreshPlugins();
}

void TFraAuftragWarenkorbKiosk::btnMoreDiscsClick()
{
    // The object lives to the end of the method, so it spans the handler's whole run.
    ICursorSetterPtr cursor = TCursorSetter::Create();
    if (OnMoreDiscs)
        OnMoreDiscs(this);
}

} // namespace pelvaro
