#include "ufraauftraguebersichtkiosk.h"

#include "business/catalogue/uproduktlinie.h"
#include "business/order/uauftrag.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/uversionsettings.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/uguivalidator.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

namespace pelvaro {

namespace {

TKioskUserSettings *KioskUser()
{
    if (!TApplicationSettings::HasInstance())
        return nullptr;
    return dynamic_cast<TKioskUserSettings *>(&TApplicationSettings::Instance().UserSettings());
}

// Sets the transport medium for as long as it lives and puts the old one back.
class TMediumGuard
{
public:
    TMediumGuard(TUserSettings *user, TUserSettings::TransportMedia medium)
        : m_user(user)
    {
        if (m_user) {
            m_old = m_user->Transportmedia;
            m_user->Transportmedia = medium;
        }
    }
    ~TMediumGuard()
    {
        if (m_user)
            m_user->Transportmedia = m_old;
    }

private:
    TUserSettings *m_user;
    TUserSettings::TransportMedia m_old = TUserSettings::tmDisc;
};

} // namespace

TFraAuftragUebersichtKiosk::TFraAuftragUebersichtKiosk(QWidget *owner)
    : TFraAuftragUebersicht(owner)
{
    edtKundeEmail = new QLineEdit(this);
    edtKundeEmail->setObjectName(QStringLiteral("edtKundeEmail"));
    edtKundeName->installEventFilter(this);
    // The station asks for a name and an e-mail address only.
    for (QWidget *w : {static_cast<QWidget *>(edtKundeStrasse), static_cast<QWidget *>(cbxKundeLand),
                       static_cast<QWidget *>(edtKundePlz), static_cast<QWidget *>(edtKundeOrt)})
        w->hide();
}

TFraAuftragUebersichtKiosk::~TFraAuftragUebersichtKiosk() = default;

void TFraAuftragUebersichtKiosk::CreateSkinControls()
{
    TFraAuftragUebersicht::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNextBurn"), [this](TSkinGuiControl *) { NextBurn(); });
    for (const char *name : {"lblKunde", "lblName", "lblStrasse", "lblLandPLZOrt", "lblEmail"})
        AddSkinButtonWithoutFrame(QLatin1String(name));
}

void TFraAuftragUebersichtKiosk::Initialize()
{
    TFraAuftragUebersicht::Initialize();
    if (!m_keyboard)
        m_keyboard = std::make_unique<TFrmVirtualKeyboard>(nullptr);
}

void TFraAuftragUebersichtKiosk::ShowTask()
{
    TFraAuftragUebersicht::ShowTask();
    edtKundeName->setFocus();
    const bool burn = Auftrag()->ProduktLinie().Id != TProduktLinie::IdDirektDruck() && !MustBurn();
    if (TSkinGuiPaintbox *box = PaintBox())
        if (TSkinGuiControl *c = box->FindControl(QStringLiteral("btnNextBurn")))
            c->SetVisible(burn);
    if (TApplicationSettings::HasInstance() && TApplicationSettings::Instance().VersionSettings().Bon) {
        const TKioskUserSettings *user = KioskUser();
        SetGutscheinVisible(user && user->Vouchers);
    }
}

bool TFraAuftragUebersichtKiosk::MustBurn()
{
    const TKioskUserSettings *user = KioskUser();
    if (!user)
        return false;
    if (user->Transportmedia == TUserSettings::tmDisc || Auftrag()->CdOnly)
        return true;
    if (user->Transportmedia == TUserSettings::tmInternet) {
        if (!user->UploadDirect && !user->UploadQueue)
            return true;
        if (user->UploadLimit != 0) {
            Auftrag()->CountVolumes();
            if (Auftrag()->TotalKB > user->UploadLimit)
                return true;
        }
    }
    return false;
}

void TFraAuftragUebersichtKiosk::ValidateKunde()
{
    TGuiValidator::ValidateNotEmpty(edtKundeName, QStringLiteral("Bitte geben Sie Ihren Namen ein."));
}

void TFraAuftragUebersichtKiosk::FillKunde()
{
    TFraAuftragUebersicht::FillKunde();
    edtKundeEmail->setText(Auftrag()->Kunde().Email);
}

void TFraAuftragUebersichtKiosk::StoreKunde()
{
    TFraAuftragUebersicht::StoreKunde();
    Auftrag()->Kunde().Email = edtKundeEmail->text();
}

void TFraAuftragUebersichtKiosk::Next()
{
    TKioskUserSettings *user = KioskUser();
    std::unique_ptr<TMediumGuard> guard;
    if (user && user->Transportmedia != TUserSettings::tmDisc && MustBurn())
        guard = std::make_unique<TMediumGuard>(user, TUserSettings::tmDisc);
    TFraAuftragUebersicht::Next();
    if (m_keyboard)
        m_keyboard->hide();
}

bool TFraAuftragUebersichtKiosk::UploadsOrder()
{
    const TKioskUserSettings *user = KioskUser();
    return user && user->Transportmedia == TUserSettings::tmInternet && Auftrag()
           && Auftrag()->ProduktLinie().Id != TProduktLinie::IdDirektDruck();
}

void TFraAuftragUebersichtKiosk::NextBurn()
{
    TMediumGuard guard(KioskUser(), TUserSettings::tmDisc);
    Next();
}

void TFraAuftragUebersichtKiosk::Previous()
{
    if (m_keyboard)
        m_keyboard->hide();
    StoreKunde();
    TFraAuftragUebersicht::Previous();
}

void TFraAuftragUebersichtKiosk::edtKundeNameEnter()
{
    const TKioskUserSettings *user = KioskUser();
    if (!user || !user->TouchScreen || !m_keyboard)
        return;
    m_keyboard->show();
    window()->raise();
    edtKundeName->setFocus();
}

bool TFraAuftragUebersichtKiosk::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtKundeName && event->type() == QEvent::FocusIn)
        edtKundeNameEnter();
    return TFraAuftragUebersicht::eventFilter(watched, event);
}

} // namespace pelvaro
