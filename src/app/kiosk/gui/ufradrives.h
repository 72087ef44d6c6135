#pragma once

// The drive screen: one large button for each drive the dealer configured (up to
// eight), each showing the picture of its drive type. Pressing a drive with a
// medium in it, or inserting a medium into a configured drive while the screen
// shows, moves on with that drive's letter.

#include "gui/ufraauftragtask.h"

#include <QChar>
#include <QHash>
#include <QPoint>
#include <functional>
#include <memory>

namespace pelvaro {

using TTaskEvent = std::function<void(TFraAuftragTask *sender)>;

class TCDEvents;
class TNotifyEventList;
class TSkinGuiButton;
class TSkinGuiControl;

class TFraDrives : public TFraAuftragTask
{
    Q_OBJECT
public:
    static constexpr int kMaxDrives = 8;

    explicit TFraDrives(QWidget *owner = nullptr);
    ~TFraDrives() override;
    QString ClassName() const override { return QStringLiteral("TFraDrives"); }

    void CreateSkinControls() override;
    void Initialize() override;
    void ShowTask() override;

    void btnDriveClick(TSkinGuiControl *sender);
    void btnPreviousClick();
    void OnMediaInsert(QObject *sender, QChar firstDriveLetter);
    void OnMediaRemove(QObject *sender, QChar firstDriveLetter);
    void UserSettingsChanged(void *sender);
    void LoadAllDriveImages();
    void LoadDriveImages(TSkinGuiButton *button);
    void UpdateDriveButtons();

    QChar DriveLetter() const { return m_driveLetter; }
    void SetDriveLetter(QChar letter) { m_driveLetter = letter; }
    TCDEvents *MediaEvents() const { return m_media.get(); }

    bool IsPreviousVisible = true;
    TTaskEvent OnNext;
    TTaskEvent OnPrevious;

private:
    void CentreDriveButtons();

    QChar m_driveLetter;
    QHash<const TSkinGuiButton *, QPoint> m_slots; // the layout's place of each tile
    std::unique_ptr<TCDEvents> m_media;
    TNotifyEventList *m_attachedTo = nullptr;
};

} // namespace pelvaro
