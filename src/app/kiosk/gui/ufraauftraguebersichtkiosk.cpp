/*
 * Runs the last check of an order at the station and settles whether it leaves by the configured
 * medium or on a disc. The settings object's Transportmedia is the shared state: Next and NextBurn
 * switch it to the disc for the duration of the base page's Next, and MustBurn, TooLargeForUpload
 * and UploadsOrder read it, so their answers change while such a switch is active. The customer's
 * name and e-mail address travel between the fields and the order through FillKunde and
 * StoreKunde. The on-screen keyboard is made once in Initialize, opened by focus on the name field
 * and hidden when the page is left.
 */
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
#include "gui/umessagedlg.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

namespace pelvaro {

namespace {

// Gives null when no settings exist yet or when the user settings are of another type, so callers
// test the result before using it.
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
    // A null user is allowed and makes the guard do nothing. The medium is changed in the shared
    // settings object, so whoever reads it during the guard's life sees the new one.
    TMediumGuard(TUserSettings *user, TUserSettings::TransportMedia medium)
        : m_user(user)
    {
        if (m_user) {
            // The old medium has to be read before it is overwritten, since the destructor
            // restores from it.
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
    // The filter lets the page notice when the name field gains focus, which is what opens the
    // keyboard.
    edtKundeName->installEventFilter(this);
    // The station asks for a name and an e-mail address only.
    for (QWidget *w : {static_cast<QWidget *>(edtKundeStrasse), static_cast<QWidget *>(cbxKundeLand),
                       static_cast<QWidget *>(edtKundePlz), static_cast<QWidget *>(edtKundeOrt)})
        w->hide();
}

// Defined here because the header only forward-declares TFrmVirtualKeyboard, and the unique_ptr
// needs the complete type to delete it.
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
    // A repeated Initialize keeps the existing keyboard. It has no parent widget, so the
    // unique_ptr alone owns it.
    if (!m_keyboard) {
        m_keyboard = std::make_unique<TFrmVirtualKeyboard>(nullptr);
        // The page's heading stays in sight above the keyboard; the layout keeps
        // the corner below it free of what the customer reads or taps.
        m_keyboard->PlaceTopRight(TFrmVirtualKeyboard::BelowHeading);
    }
}

void TFraAuftragUebersichtKiosk::AuftragReleasing(TAuftrag *order)
{
    TFraAuftragUebersicht::AuftragReleasing(order);
    // Without this the address of one customer would still stand in the field for the next order.
    edtKundeEmail->clear();
    if (m_keyboard)
        m_keyboard->hide();
}

void TFraAuftragUebersichtKiosk::ShowTask()
{
    TFraAuftragUebersicht::ShowTask();
    edtKundeName->setFocus();
    // The button appears only where there is a choice: direct printing has no disc route, and an
    // order that must be burned gets there by the ordinary Next. With the disc as configured
    // medium MustBurn is true, so the button is hidden.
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
    // These reasons hold whatever the upload settings say, so they are tested first and spare the
    // volume count.
    if (user->Transportmedia == TUserSettings::tmDisc || Auftrag()->CdOnly)
        return true;
    if (user->Transportmedia == TUserSettings::tmInternet) {
        if (!user->UploadDirect && !user->UploadQueue)
            return true;
        // A limit of 0 means no limit. The limit is in KB like TotalKB, which is read after
        // CountVolumes, and an order of exactly the limit still uploads: with 716800 (700 MB),
        // 716800 passes and 716801 must be burned.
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
    // Only the name is required; the e-mail address may stay empty and its form is not checked
    // here.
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

bool TFraAuftragUebersichtKiosk::TooLargeForUpload()
{
    // Narrower than MustBurn: true only if size is the one reason against the upload. It needs the
    // configured medium, because under a guard that has set the disc it returns false.
    const TKioskUserSettings *user = KioskUser();
    if (!user || user->Transportmedia != TUserSettings::tmInternet || Auftrag()->CdOnly || user->UploadLimit == 0
        || (!user->UploadDirect && !user->UploadQueue))
        return false;
    Auftrag()->CountVolumes();
    return Auftrag()->TotalKB > user->UploadLimit;
}

QString TFraAuftragUebersichtKiosk::UploadSizeMessage(double limitMB, double orderMB)
{
    QString unit = QStringLiteral("MB");
    // The limit alone picks the unit, and both figures use it so that they can be compared. A
    // limit of 2048 MB and an order of 3072 MB become 2 and 3 GB, while a limit of 500 MB keeps an
    // order of 2048 MB in MB.
    if (limitMB >= 1024) {
        limitMB /= 1024;
        orderMB /= 1024;
        unit = QStringLiteral("GB");
    }
    return Format("Es können nur Aufträge bis zu einer Größe von %s %s upgeloadet werden.\nDer aktuelle Auftrag hat %s %s.",
                  Numbers::FormatFloat(QStringLiteral("#,##0.00"), limitMB), unit,
                  Numbers::FormatFloat(QStringLiteral("0.00"), orderMB), unit);
}

void TFraAuftragUebersichtKiosk::CheckBeforeNext()
{
    TFraAuftragUebersicht::CheckBeforeNext();
    // The customer learns why the order goes to a disc and not to the lab.
    if (m_routedBySize) {
        // The pointer needs no test: m_routedBySize is set only after TooLargeForUpload returned
        // true, which requires user settings.
        const TKioskUserSettings *user = KioskUser();
        MessageDlg(UploadSizeMessage(user->UploadLimit / 1024.0, Auftrag()->TotalKB / 1024.0),
                   TMsgDlgType::Information, mbOK);
    }
}

void TFraAuftragUebersichtKiosk::Next()
{
    TKioskUserSettings *user = KioskUser();
    std::unique_ptr<TMediumGuard> guard;
    m_routedBySize = false;
    // An order that cannot be uploaded is turned into a disc order here. If the medium is the disc
    // already, nothing needs switching.
    if (user && user->Transportmedia != TUserSettings::tmDisc && MustBurn()) {
        // Must be worked out before the guard is made, as the guard's disc setting would turn the
        // answer to false. CheckBeforeNext therefore reads the stored flag instead of asking
        // again.
        m_routedBySize = m_nextBurnDepth == 0 && TooLargeForUpload();
        // The guard lives until this method ends, so the base's Next runs wholly with the disc as
        // medium, and the old medium returns even if it throws.
        guard = std::make_unique<TMediumGuard>(user, TUserSettings::tmDisc);
    }
    // The flag is cleared on both ways out, so a failed attempt cannot bring up the size message
    // on a later one. After an exception the keyboard is left as it was.
    try {
        TFraAuftragUebersicht::Next();
    } catch (...) {
        m_routedBySize = false;
        throw;
    }
    m_routedBySize = false;
    if (m_keyboard)
        m_keyboard->hide();
}

bool TFraAuftragUebersichtKiosk::UploadsOrder()
{
    // Reads the medium in force at the moment, so it is false while Next or NextBurn has switched
    // to the disc.
    const TKioskUserSettings *user = KioskUser();
    return user && user->Transportmedia == TUserSettings::tmInternet && Auftrag()
           && Auftrag()->ProduktLinie().Id != TProduktLinie::IdDirektDruck();
}

void TFraAuftragUebersichtKiosk::NextBurn()
{
    // Next then finds the disc already set and adds no guard of its own; the configured medium
    // comes back when this one goes.
    TMediumGuard guard(KioskUser(), TUserSettings::tmDisc);
    // The customer chose the disc: no word on the upload's limit.
    ++m_nextBurnDepth;
    try {
        Next();
    } catch (...) {
        --m_nextBurnDepth;
        throw;
    }
    // Each call takes back its own step, here or in the catch block, so the depth returns to its
    // former value in either case.
    --m_nextBurnDepth;
}

void TFraAuftragUebersichtKiosk::Previous()
{
    if (m_keyboard)
        m_keyboard->hide();
    // Stored without validation, so a half-filled form survives the step back.
    StoreKunde();
    TFraAuftragUebersicht::Previous();
}

void TFraAuftragUebersichtKiosk::hideEvent(QHideEvent *event)
{
    if (m_keyboard)
        m_keyboard->hide();
    TFraAuftragUebersicht::hideEvent(event);
}

void TFraAuftragUebersichtKiosk::edtKundeNameEnter()
{
    const TKioskUserSettings *user = KioskUser();
    if (!user || !user->TouchScreen || !m_keyboard)
        return;
    // The page comes to the front inside the main window; the keyboard's own
    // window stays above the main window (nobody else keeps it there without a
    // window manager).
    raise();
    m_keyboard->show();
    m_keyboard->KeepOnTop();
    // Showing the keyboard's window may draw the focus away; typed characters need it back in the
    // name field.
    edtKundeName->setFocus();
}

bool TFraAuftragUebersichtKiosk::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still goes on to the base. ShowTask's setFocus passes through
    // here too, so on a touch screen the keyboard can open without a tap.
    if (watched == edtKundeName && event->type() == QEvent::FocusIn)
        edtKundeNameEnter();
    return TFraAuftragUebersicht::eventFilter(watched, event);
}

} // namespace pelvaro
