#pragma once

// The internet part of the transfer tab: upload protocol, optimisation and
// verification, the HTTP and FTP proxies, and a connection test for each that
// uses the values on the page before they are saved.

#include <QWidget>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelvaro {

class TFrmStatus;
class TKioskUserSettings;

class TFraConfigInternet : public QWidget
{
    Q_OBJECT
public:
    explicit TFraConfigInternet(QWidget *parent = nullptr);
    ~TFraConfigInternet() override;

    void LoadSettings(const TKioskUserSettings &settings);
    void SaveSettings(TKioskUserSettings &settings) const;
    void UpdateControlState();

    void btnHttpTestClick();
    void btnFtpTestClick();
    void chkIsImageUploadOptimizationClick();
    void cbxUploadVerificationClick();
    // 1 HTTP, 2 FTP: create and title; 3 connecting; 4 testing; 5 close.
    void ShowTestStatus(int step);
    TFrmStatus *StatusWindow() const { return m_status.get(); }
    // The row of the page's check boxes (upload optimisation, passive mode),
    // where the dialog adds its own ones of the internet group.
    QHBoxLayout *OptionsRow() const { return m_options; }

    QComboBox *cbxProtocol = nullptr;
    QCheckBox *chkIsImageUploadOptimization = nullptr;
    QComboBox *cbxUploadVerification = nullptr;
    QRadioButton *rbHttpDirect = nullptr;
    QRadioButton *rbHttpProxy = nullptr;
    QLineEdit *edtHttpServer = nullptr;
    QLineEdit *edtHttpPort = nullptr;
    QLineEdit *edtHttpUser = nullptr;
    QLineEdit *edtHttpPassword = nullptr;
    QPushButton *btnHttpTest = nullptr;
    QRadioButton *rbFtpDirect = nullptr;
    QRadioButton *rbFtpProxy = nullptr;
    QComboBox *cbxFtpProxyType = nullptr;
    QLineEdit *edtFtpServer = nullptr;
    QLineEdit *edtFtpPort = nullptr;
    QLineEdit *edtFtpUser = nullptr;
    QLineEdit *edtFtpPassword = nullptr;
    QCheckBox *chkFtpPassiv = nullptr;
    QPushButton *btnFtpTest = nullptr;

private:
    QHBoxLayout *m_options = nullptr;
    std::unique_ptr<TFrmStatus> m_status;
    std::uint8_t m_storedVerification = 0;
    bool m_loading = false;
};

} // namespace pelvaro
