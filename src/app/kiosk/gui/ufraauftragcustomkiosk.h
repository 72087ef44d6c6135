#pragma once

// The station's order screen: the folder tree is rooted at the drive the drive
// screen chose and opens the first folder holding an image; "btnMoreDiscs" leads
// to the drive screen for a further medium; with the touch-screen setting the
// quantity and article fields open the article picker dialog.

#include "gui/order/ufraauftragcustom.h"

#include <QChar>
#include <QDateTime>
#include <memory>

namespace pelvaro {

class TFrmStatus;

class TFraAuftragCustomKiosk : public TFraAuftragCustom
{
    Q_OBJECT
public:
    explicit TFraAuftragCustomKiosk(QWidget *owner = nullptr);
    ~TFraAuftragCustomKiosk() override;
    QString ClassName() const override { return QStringLiteral("TFraAuftragCustomKiosk"); }

    void CreateSkinControls() override;
    void ShowTask() override;
    void btnAddClick() override;
    // The edition keeps the chosen article after adding.
    void AfterFilesAdded() override {}

    void SetDriveLetter(QChar letter);
    QChar DriveLetter() const { return m_driveLetter; }
    bool IsRooted() const { return m_rooted; }
    void OpenDriveRoot(QChar letter);
    // The first folder below (depth first, folders in name order) that holds a
    // supported file; empty when none does.
    QString FindFirstImageFolder(const QString &folder, int depth = 0);
    // The touch-screen article picker for the new-line fields (current: the
    // selected line's fields).
    void ShowArtikelPicker(bool current);

    TFrmStatus *Status() const { return m_status.get(); }
    QLineEdit *edtArtikel = nullptr;
    QLineEdit *edtPositionAktuellArtikel = nullptr;
    TTaskEvent OnMoreDiscs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<TFrmStatus> m_status;
    QChar m_driveLetter;
    bool m_rooted = false;
    QDateTime m_searchStart;
};

} // namespace pelvaro
