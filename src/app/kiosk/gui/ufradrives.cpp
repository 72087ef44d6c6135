/*
 * Offers the configured drives as tiles and hands the chosen letter to the next page. A pressed
 * tile and an arriving medium both end the same way: m_driveLetter is set first, then OnNext
 * fires, so the receiver can read DriveLetter. Tiles and settings are linked by position alone,
 * btnDrive1 standing for the first entry of the Drives list. Initialize loads the skin, adds the
 * type pictures, sets the tiles and then subscribes to changes of the drive settings, which set
 * the tiles anew.
 */
#include "ufradrives.h"

#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/umessagedlg.h"
#include "system/platform/ucdevents.h"
#include "system/platform/udrive.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QRegion>

#include <algorithm>
#include <vector>

namespace pelvaro {

namespace {
// The numbers start at 1 and must stay a single digit, because btnDriveClick reads the tile back
// from the last character of its name.
QString buttonName(int i)
{
    return QStringLiteral("btnDrive%1").arg(i);
}
} // namespace

TFraDrives::TFraDrives(QWidget *owner) : TFraAuftragTask(owner)
{
    setObjectName(QStringLiteral("FraDrives"));
    SkinFile = QStringLiteral("layout_drives.xml");
    m_media = std::make_unique<TCDEvents>();
    m_media->AfterArrival = [this](QObject *sender, QChar letter) { OnMediaInsert(sender, letter); };
    m_media->AfterRemove = [this](QObject *sender, QChar letter) { OnMediaRemove(sender, letter); };
    IsPreviousVisible = true;
}

TFraDrives::~TFraDrives()
{
    // Goes first, since its callbacks hold a pointer to this page and must not run while the rest
    // is taken down.
    m_media.reset();
    if (m_attachedTo) {
        try {
            // The list belongs to the user settings, so these have to outlive the page. An
            // exception is caught and logged because one leaving a destructor would end the
            // program.
            m_attachedTo->Detach(TNotifyEvent(this, &TFraDrives::UserSettingsChanged));
        } catch (const std::exception &e) {
            LogError(ExceptionMessage(e));
        }
    }
}

void TFraDrives::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnPrevious"), [this](TSkinGuiControl *) { btnPreviousClick(); });
    for (int i = 1; i <= kMaxDrives; ++i)
        AddSkinButton(buttonName(i), [this](TSkinGuiControl *sender) { btnDriveClick(sender); });
}

void TFraDrives::Initialize()
{
    // The skin comes first: both following steps look up tiles in the paint box and do nothing
    // without one.
    LoadSkin();
    LoadAllDriveImages();
    UpdateDriveButtons();
    // The stored pointer also marks the subscription as made, so a second Initialize does not
    // attach the handler twice.
    if (!m_attachedTo && TKioskApplicationSettings::HasInstance()) {
        m_attachedTo = &TKioskApplicationSettings::Instance().GetUserSettings().DriveListeners;
        m_attachedTo->Attach(TNotifyEvent(this, &TFraDrives::UserSettingsChanged));
    }
}

void TFraDrives::ShowTask()
{
    TFraAuftragTask::ShowTask();
    CentreDriveButtons();
    // IsPreviousVisible is applied here only; a change to it shows at the next ShowTask.
    if (PaintBox())
        if (TSkinGuiControl *previous = PaintBox()->FindControl(QStringLiteral("btnPrevious")))
            previous->SetVisible(IsPreviousVisible);
}

void TFraDrives::LoadAllDriveImages()
{
    if (!PaintBox())
        return;
    for (int i = 1; i <= kMaxDrives; ++i)
        if (auto *button = dynamic_cast<TSkinGuiButton *>(PaintBox()->FindControl(buttonName(i))))
            LoadDriveImages(button);
}

void TFraDrives::LoadDriveImages(TSkinGuiButton *button)
{
    if (!TKioskApplicationSettings::HasInstance())
        return;
    // Every usable drive type adds its picture to the tile as a custom state under the type's key.
    // UpdateDriveButtons later picks one by the same key, so a tile can change its drive type
    // without loading anything. Types whose image is no image map path, or one that does not
    // parse, are skipped.
    for (const TDriveType &type : TKioskApplicationSettings::Instance().GetSystemSettings().DriveTypes) {
        if (!TSkinImageMapPath::IsImageMapPath(type.Image))
            continue;
        TSkinImageMapPath path;
        if (!path.Parse(type.Image))
            continue;
        // The part is cut to the tile's size. QRect's bottom is inclusive, hence the + 1 for the
        // row count below: a part with top 200 and height 100 has bottom 299 and needs 300 rows.
        const QRect part = path.GetRect(button->Width, button->Height);
        button->AddStateImage(
            TSkinGuiButtonStateImage::CreateCustom(type.Type, TSkinGuiButtonStateTyp::bsCustom, part));
        // The map decodes only as far down as the page's parts reach: the type
        // pictures lie below the blank face the layout names.
        if (SkinController())
            if (TSkinImageMap *map = SkinController()->FindImageMap(path.MapName))
                map->NeedRows(part.bottom() + 1);
    }
}

void TFraDrives::UpdateDriveButtons()
{
    if (!PaintBox() || !TKioskApplicationSettings::HasInstance())
        return;
    const std::vector<TDriveConfig> &drives = TKioskApplicationSettings::Instance().GetUserSettings().Drives;
    // Entries beyond the eighth get no tile: ten configured drives give n = 8, three give n = 3
    // and hide tiles 4 to 8.
    const int n = qMin(int(drives.size()), kMaxDrives);
    for (int i = 1; i <= kMaxDrives; ++i) {
        auto *button = dynamic_cast<TSkinGuiButton *>(PaintBox()->FindControl(buttonName(i)));
        if (!button)
            continue;
        if (i > n) {
            button->SetVisible(false);
            continue;
        }
        // Tile i shows entry i - 1, the same mapping btnDriveClick uses; the two must change
        // together.
        button->SetCustomState(drives[size_t(i - 1)].DriveType.Type);
        button->OnClick = [this](TSkinGuiControl *sender) { btnDriveClick(sender); };
        button->SetVisible(true);
    }
    CentreDriveButtons();
}

void TFraDrives::CentreDriveButtons()
{
    // The layout places eight tiles in two rows of four. The tiles that are
    // offered stand centred in their rows, and a single row in the middle of
    // the two, so three drives do not sit left in a four-column grid.
    if (!PaintBox())
        return;
    // Positions are derived from the full set of tiles, so a single missing one leaves the layout
    // untouched.
    std::vector<TSkinGuiButton *> buttons;
    for (int i = 1; i <= kMaxDrives; ++i) {
        auto *button = dynamic_cast<TSkinGuiButton *>(PaintBox()->FindControl(buttonName(i)));
        if (!button)
            return;
        // The layout's own place of each tile, taken once per control.
        if (!m_slots.contains(button))
            m_slots.insert(button, QPoint(button->Left, button->Top));
        buttons.push_back(button);
    }
    int shown = 0;
    for (TSkinGuiButton *b : buttons)
        if (b->IsVisible())
            ++shown;
    const int perRow = kMaxDrives / 2;
    const QPoint first = m_slots.value(buttons[0]);
    const QPoint second = m_slots.value(buttons[1]);
    const QPoint below = m_slots.value(buttons[size_t(perRow)]);
    // Example: first tile at x 100, second at 300, width 180 give a pitch of 200 and a middle of
    // 100 + (600 + 180) / 2 = 490. Three tiles make a row 580 wide that starts at 490 - 290 = 200,
    // so they stand at 200, 400 and 600.
    const int pitch = second.x() - first.x();
    const int width = buttons[0]->Width;
    // The grid of four is centred on the page as the layout draws it.
    const int middle = first.x() + ((perRow - 1) * pitch + width) / 2;
    const int rows = shown > perRow ? 2 : 1;
    QRegion changed;
    for (int i = 0; i < kMaxDrives; ++i) {
        TSkinGuiButton *b = buttons[size_t(i)];
        const int row = i / perRow;
        // Counts the tiles in this row, assuming the visible ones come first, as
        // UpdateDriveButtons arranges them. Six shown give 4 in row 0 and 2 in row 1; three give 3
        // and 0.
        const int inRow = std::clamp(shown - row * perRow, 0, perRow);
        // Tiles beyond the row's count go back to their layout place. Starting from the stored
        // place rather than the current one keeps repeated calls from drifting.
        QPoint at = m_slots.value(b);
        if (i - row * perRow < inRow) {
            const int rowWidth = (inRow - 1) * pitch + width;
            at = QPoint(middle - rowWidth / 2 + (i - row * perRow) * pitch,
                        rows == 1 ? (first.y() + below.y()) / 2 : at.y());
        }
        // Tiles already in place add nothing to the region, so a call without changes repaints
        // nothing.
        if (at == QPoint(b->Left, b->Top))
            continue;
        changed += b->GetBoundsRect();
        b->SetBounds(at.x(), at.y(), b->Width, b->Height);
        changed += b->GetBoundsRect();
    }
    // Where a tile stood before shows the page beneath it again.
    if (!changed.isEmpty() && PaintBox()->BufferValid())
        PaintBox()->RenderRect(changed.boundingRect());
}

void TFraDrives::btnDriveClick(TSkinGuiControl *sender)
{
    if (!sender || !TKioskApplicationSettings::HasInstance())
        return;
    // "btnDrive3" gives 3. A name without a final digit gives 0 and is turned away by the range
    // test.
    const int i = sender->Name.right(1).toInt();
    const std::vector<TDriveConfig> &drives = TKioskApplicationSettings::Instance().GetUserSettings().Drives;
    // The list is read afresh at each press, so the index is checked against its present size. An
    // empty name has no first character to take as the letter.
    if (i < 1 || i > int(drives.size()) || drives[size_t(i - 1)].Name.isEmpty())
        return;
    const QChar letter = drives[size_t(i - 1)].Name.at(0);
    // The letter changes only when the drive is ready; otherwise the earlier choice stays and the
    // customer is asked for a medium.
    if (TDrive(letter).IsReady()) {
        m_driveLetter = letter;
        if (OnNext)
            OnNext(this);
    } else {
        MessageDlg(QStringLiteral("Bitte legen Sie Ihren Datenträger in das Laufwerk."), TMsgDlgType::Information, mbOK);
    }
}

void TFraDrives::btnPreviousClick()
{
    if (OnPrevious)
        OnPrevious(this);
}

void TFraDrives::OnMediaInsert(QObject *, QChar letter)
{
    // Arrivals are reported while other pages show as well; acting on them then would move the
    // order on from a page that is not in sight.
    if (!isVisible())
        return;
    LogDebug(Format("%s.OnMediaInsert: Received for %s", ClassName(), QString(letter)));
    if (TKioskApplicationSettings::HasInstance()
        && TKioskApplicationSettings::Instance().GetUserSettings().HasDriveConfig(letter)) {
        m_driveLetter = letter;
        if (OnNext)
            OnNext(this);
    } else {
        LogInfo(Format("OnMediaInsert: Not changing to %s, not in list", QString(letter)));
    }
}

void TFraDrives::OnMediaRemove(QObject *, QChar)
{
}

void TFraDrives::UserSettingsChanged(void *)
{
    // Sets states, visibility and positions again; the pictures of the drive types are not
    // reloaded here.
    UpdateDriveButtons();
}

} // namespace pelvaro
