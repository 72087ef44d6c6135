#include "ufraauftragwarenkorbkiosk.h"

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
}

void TFraAuftragWarenkorbKiosk::RefreshPluginPanel()
{
    // Installed plug-ins are looked up when their command runs; nothing is cached.
    UpdatePage();
}

void TFraAuftragWarenkorbKiosk::btnMoreDiscsClick()
{
    ICursorSetterPtr cursor = TCursorSetter::Create();
    if (OnMoreDiscs)
        OnMoreDiscs(this);
}

} // namespace pelvaro
