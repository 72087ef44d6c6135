#pragma once

// The working-directory tab: where the station keeps projects and temporary
// files, the space that folder takes and the space free where it lies, and the
// buttons that move or change it. Unlike the other pages it saves at once.

#include "business/settings/uworkingdirectory.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pelvaro {

class TDirectorySizeThread;
class TKioskUserSettings;

class TFraConfigDirectories : public QWidget
{
    Q_OBJECT
public:
    explicit TFraConfigDirectories(QWidget *parent = nullptr);
    ~TFraConfigDirectories() override;

    void SetAuftragOpen(bool open) { m_auftragOpen = open; }
    void LoadSettings(TKioskUserSettings &settings);
    void SaveSettings() {}
    // Warns (Cancel / Ignore) when the edit names another folder than the one in use.
    void ValidateSettings();
    void UpdateControlState();
    void StartSizeCount();
    void SizeCountDone();

    void cbxTypChange();
    void edtDirectoryChange();
    void ShowDirectory();
    void UpdateDirectoryMemory(const QString &directory);
    static QString MemoryText(std::int64_t bytes);
    // mode 1 move, 0 change.
    void ChangeDirectory(std::uint8_t mode);
    void btnOeffnenClick();
    void btnSuchenClick();

    const TWorkingDirectoryUserSettings &Copy() const { return m_copy; }
    TDirectorySizeThread *SizeThread() const { return m_thread.get(); }

    QComboBox *cbxTyp = nullptr;
    QLineEdit *edtDirectory = nullptr;
    QPushButton *btnVerschieben = nullptr;
    QPushButton *btnWechseln = nullptr;
    QPushButton *btnOeffnen = nullptr;
    QPushButton *btnSuchen = nullptr;
    QLabel *lblBenoetigt = nullptr;
    QLabel *lblFrei = nullptr;
    QLabel *lblKopieren = nullptr;
    QProgressBar *pbKopieren = nullptr;

private:
    void StopSizeThread();

    TWorkingDirectoryUserSettings m_copy;
    TKioskUserSettings *m_settings = nullptr;
    std::unique_ptr<TDirectorySizeThread> m_thread;
    bool m_auftragOpen = false;
    bool m_settingEdit = false;
};

} // namespace pelvaro
