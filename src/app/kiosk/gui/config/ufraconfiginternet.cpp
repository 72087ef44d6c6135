/*
 * Edits how the station reaches the internet: the upload protocol and its verification, and for
 * HTTP and FTP each a direct connection or one through a proxy. LoadSettings and SaveSettings copy
 * between the settings and the controls, and UpdateControlState enables the proxy fields that
 * match the chosen radio buttons. The two test buttons work with the values on the page, saved or
 * not: they build a client, run the network calls through RunOffUiThread and report the result.
 * ShowTestStatus drives the one progress window both tests share, so each test has to close it on
 * every path that opened it.
 */
#include "ufraconfiginternet.h"

#include "uconfigservices.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/transfer/ulabftpclient.h"
#include "business/settings/ulabserverurl.h"
#include "gui/skin/ukiosklook.h"
#include "gui/ufrmstatus.h"
#include "gui/umessagedlg.h"
#include "system/net/uftpclient.h"
#include "system/net/uhttpclient.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

// The stored numbers of the FTP proxy kinds offered (6 and 7 are not).
const int kProxyKinds[] = {0, 1, 2, 3, 4, 5, 8};
// Runs parallel to kProxyKinds: entry i names the number at the same position, so both lists must
// keep the same length and order. The last name, at position 6, belongs to the stored number 8.
const char *const kProxyKindNames[] = {"None", "UserSite", "Site", "Open", "UserPass", "Transparent",
                                       "HttpProxyWithFtp"};

QLineEdit *Edit(const QString &name, bool masked = false)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QLineEdit *PortEdit(const QString &name)
{
    // Ports above 9999 are common (proxies on 3128 and 8080 fit four digits, but
    // many do not): up to five digits, at most 65535.
    QLineEdit *e = Edit(name);
    // The alternatives cover an empty field, one to four digits, then 00000-59999, 60000-64999,
    // 65000-65499, 65500-65529 and 65530-65535. So 65535 matches the last one, while 65536 matches
    // none and cannot be entered. The validator matches the whole text, so the pattern needs no
    // anchors.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("|[0-9]{1,4}|[0-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]")), e));
    return e;
}

// Used by the connection tests. It changes the field as well as reading it, so the user sees the 0
// that the test works with. SaveSettings is const and leaves the field alone, but gets the same 0
// from toInt on an empty text.
int PortOf(QLineEdit *edit)
{
    // An empty port field is set to 0 first.
    if (edit->text().isEmpty())
        edit->setText(QStringLiteral("0"));
    return edit->text().toInt();
}

QString PortText(int port)
{
    return QString::number(port);
}

// The controls of one connection group, filled in by AddConnectionGroup.
struct TConnectionControls
{
    // The members are references to the page's own pointers: AddConnectionGroup creates the
    // widgets and stores them through these. The constructor fills the struct by position, so a
    // change of order here has to be made in both calls there.
    QRadioButton *&direct;
    QRadioButton *&proxy;
    QLineEdit *&server;
    QLineEdit *&port;
    QLineEdit *&user;
    QLineEdit *&password;
    QPushButton *&test;
};

// Adds the group of one connection kind ("Http" or "Ftp") to the page in two
// rows: direct or through a proxy (with a widget beside the proxy choice: the
// FTP proxy kind) and the connection test at the end; the proxy's server,
// port, user and password.
void AddConnectionGroup(QVBoxLayout *page, const QString &kind, const QString &proxyCaption,
                        const TConnectionControls &c, QWidget *besideProxy = nullptr)
{
    // Each kind gets a group box of its own as the parent of its radio buttons. Qt makes radio
    // buttons exclusive among siblings, so the HTTP choice and the FTP choice do not switch each
    // other off.
    auto *box = new QGroupBox(kind + QStringLiteral("-Konfiguration"));
    box->setObjectName(QStringLiteral("grp") + kind);
    auto *rows = new QVBoxLayout(box);
    auto *choice = new QHBoxLayout;
    c.direct = new QRadioButton(QStringLiteral("Direkte Verbindung"));
    // The object names are built from the kind, for example "rbHttpDirect" and "rbFtpDirect", so
    // they stay distinct between the two groups.
    c.direct->setObjectName(QStringLiteral("rb%1Direct").arg(kind));
    c.proxy = new QRadioButton(proxyCaption);
    c.proxy->setObjectName(QStringLiteral("rb%1Proxy").arg(kind));
    choice->addWidget(c.direct);
    choice->addWidget(c.proxy);
    if (besideProxy)
        choice->addWidget(besideProxy);
    choice->addStretch(1);
    c.test = new QPushButton(QStringLiteral("Verbindung testen"));
    c.test->setObjectName(QStringLiteral("btn%1Test").arg(kind));
    choice->addWidget(c.test);
    rows->addLayout(choice);
    c.server = Edit(QStringLiteral("edt%1Server").arg(kind));
    c.port = PortEdit(QStringLiteral("edt%1Port").arg(kind));
    c.user = Edit(QStringLiteral("edt%1User").arg(kind));
    c.password = Edit(QStringLiteral("edt%1Password").arg(kind), true);
    // Five digits at most: the port's field is narrow, the others share the rest.
    c.port->setMaximumWidth(c.port->fontMetrics().horizontalAdvance(QStringLiteral("655350")) + 2 * KioskLook::SpaceM);
    auto *fields = new QHBoxLayout;
    const std::pair<const char *, QLineEdit *> named[] = {
        {"Server", c.server}, {"Port", c.port}, {"Benutzer", c.user}, {"Passwort", c.password}};
    for (const auto &[caption, edit] : named) {
        fields->addWidget(new QLabel(QString::fromUtf8(caption)));
        // A stretch of 0 keeps the port at its own width, while the other three fields share the
        // remaining space equally.
        fields->addWidget(edit, edit == c.port ? 0 : 1);
    }
    rows->addLayout(fields);
    page->addWidget(box);
}

} // namespace

// Builds the page from top to bottom and connects the signals last, so none of the handlers can
// run while some of the controls are still missing.
TFraConfigInternet::TFraConfigInternet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraConfigInternet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(
        QStringLiteral("Um die Fotos über das Internet übertragen zu können, wird eine Verbindung benötigt.")));

    // The upload's protocol and its check in one row, the check boxes in the next.
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Upload: ")));
    cbxProtocol = new QComboBox;
    cbxProtocol->setObjectName(QStringLiteral("cbxProtocol"));
    // The stored value travels as item data. LoadSettings finds entries by it and SaveSettings
    // reads it back, so entries may be reordered or renamed without changing what is stored.
    cbxProtocol->addItem(QStringLiteral("Ftp (empfohlen)"), int(ipFtp));
    cbxProtocol->addItem(QStringLiteral("Http"), int(ipHttp));
    top->addWidget(cbxProtocol, 1);
    top->addSpacing(KioskLook::SpaceM);
    top->addWidget(new QLabel(QStringLiteral("Überprüfung")));
    cbxUploadVerification = new QComboBox;
    cbxUploadVerification->setObjectName(QStringLiteral("cbxUploadVerification"));
    // The numbers are the stored values of the verification; 0 stands for none, and
    // cbxUploadVerificationClick relies on that.
    cbxUploadVerification->addItem(QStringLiteral("Keine"), 0);
    cbxUploadVerification->addItem(QStringLiteral("Vorhanden"), 1);
    cbxUploadVerification->addItem(QStringLiteral("Dateigröße"), 2);
    top->addWidget(cbxUploadVerification, 1);
    layout->addLayout(top);
    m_options = new QHBoxLayout;
    chkIsImageUploadOptimization = new QCheckBox(QStringLiteral("Upload Optimierung"));
    chkIsImageUploadOptimization->setObjectName(QStringLiteral("chkIsImageUploadOptimization"));
    m_options->addWidget(chkIsImageUploadOptimization);
    chkFtpPassiv = new QCheckBox(QStringLiteral("Passiv Mode"));
    chkFtpPassiv->setObjectName(QStringLiteral("chkFtpPassiv"));
    m_options->addWidget(chkFtpPassiv);
    m_options->addStretch(1);
    layout->addLayout(m_options);

    AddConnectionGroup(layout, QStringLiteral("Http"), QStringLiteral("Verbindung über Proxy"),
                       {rbHttpDirect, rbHttpProxy, edtHttpServer, edtHttpPort, edtHttpUser, edtHttpPassword, btnHttpTest});

    // Has to exist before the FTP group is added, because AddConnectionGroup places it beside the
    // proxy choice.
    cbxFtpProxyType = new QComboBox;
    cbxFtpProxyType->setObjectName(QStringLiteral("cbxFtpProxyType"));
    for (std::size_t i = 0; i < std::size(kProxyKinds); ++i)
        cbxFtpProxyType->addItem(QLatin1String(kProxyKindNames[i]), kProxyKinds[i]);
    AddConnectionGroup(layout, QStringLiteral("Ftp"), QStringLiteral("Verbindung über Proxy:"),
                       {rbFtpDirect, rbFtpProxy, edtFtpServer, edtFtpPort, edtFtpUser, edtFtpPassword, btnFtpTest},
                       cbxFtpProxyType);
    layout->addStretch(1);

    // A change of choice toggles both buttons of a pair, so UpdateControlState runs twice. That
    // does no harm, since it only derives the enabled state from the current choice.
    for (QRadioButton *rb : {rbHttpDirect, rbHttpProxy, rbFtpDirect, rbFtpProxy})
        connect(rb, &QRadioButton::toggled, this, [this] { UpdateControlState(); });
    connect(btnHttpTest, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnHttpTestClick(); }); });
    connect(btnFtpTest, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnFtpTestClick(); }); });
    // clicked, and activated below, report only what the user does. LoadSettings can therefore set
    // the check box and the combo box without raising the warnings.
    connect(chkIsImageUploadOptimization, &QCheckBox::clicked, this,
            [this] { RunGuarded([this] { chkIsImageUploadOptimizationClick(); }); });
    connect(cbxUploadVerification, qOverload<int>(&QComboBox::activated), this,
            [this] { RunGuarded([this] { cbxUploadVerificationClick(); }); });
}

// Defined here, where the include of ufrmstatus.h makes TFrmStatus a complete type, as deleting
// the window held by m_status requires.
TFraConfigInternet::~TFraConfigInternet() = default;

void TFraConfigInternet::LoadSettings(const TKioskUserSettings &settings)
{
    m_loading = true;
    const TInternetUserSettings &internet = settings.Internet();
    cbxProtocol->setCurrentIndex(cbxProtocol->findData(int(internet.Protocol)));
    chkIsImageUploadOptimization->setChecked(internet.ImageUploadOptimization);
    // Kept as the value to compare with when the user picks another entry. SaveSettings does not
    // update it, so it stays as loaded until the next LoadSettings.
    m_storedVerification = internet.UploadVerification;
    cbxUploadVerification->setCurrentIndex(cbxUploadVerification->findData(int(internet.UploadVerification)));
    (internet.HttpProxyActive ? rbHttpProxy : rbHttpDirect)->setChecked(true);
    edtHttpServer->setText(internet.HttpProxy.Server);
    edtHttpPort->setText(PortText(internet.HttpProxy.Port));
    edtHttpUser->setText(internet.HttpProxy.UserName);
    edtHttpPassword->setText(internet.HttpProxy.Password);
    (internet.FtpProxyActive ? rbFtpProxy : rbFtpDirect)->setChecked(true);
    // findData returns -1 for a kind that is not offered, such as 6 or 7. The lower limit of 0
    // then selects the first entry, "None", and the next save stores its number 0 in place of the
    // old kind.
    cbxFtpProxyType->setCurrentIndex(std::max(0, cbxFtpProxyType->findData(internet.FtpProxy.Type)));
    edtFtpServer->setText(internet.FtpProxy.Host);
    edtFtpPort->setText(PortText(internet.FtpProxy.Port));
    edtFtpUser->setText(internet.FtpProxy.UserName);
    edtFtpPassword->setText(internet.FtpProxy.Password);
    chkFtpPassiv->setChecked(internet.PassiveFtp);
    m_loading = false;
    // Called explicitly because setChecked emits no toggled signal when the button already had
    // that state, which would leave the enabled state unset.
    UpdateControlState();
}

// Copies the controls into the settings without checking them. The proxy fields are written even
// when the direct connection is chosen, so their values are still there when the user switches
// back to the proxy.
void TFraConfigInternet::SaveSettings(TKioskUserSettings &settings) const
{
    TInternetUserSettings &internet = settings.Internet();
    internet.Protocol = TInternetUserSettingsProtocol(cbxProtocol->currentData().toInt());
    internet.ImageUploadOptimization = chkIsImageUploadOptimization->isChecked();
    internet.UploadVerification = std::uint8_t(cbxUploadVerification->currentData().toInt());
    internet.HttpProxyActive = rbHttpProxy->isChecked();
    internet.HttpProxy.Server = edtHttpServer->text();
    internet.HttpProxy.Port = edtHttpPort->text().toInt(); // empty: 0
    internet.HttpProxy.UserName = edtHttpUser->text();
    internet.HttpProxy.Password = edtHttpPassword->text();
    // There is no control for this flag: it follows from whether a password was entered.
    // btnHttpTestClick applies the same rule, so the test behaves like the saved setting.
    internet.HttpProxy.BasicAuthentication = !edtHttpPassword->text().isEmpty();
    internet.FtpProxyActive = rbFtpProxy->isChecked();
    internet.FtpProxy.Type = cbxFtpProxyType->currentData().toInt();
    internet.FtpProxy.Host = edtFtpServer->text();
    internet.FtpProxy.Port = edtFtpPort->text().toInt();
    internet.FtpProxy.UserName = edtFtpUser->text();
    internet.FtpProxy.Password = edtFtpPassword->text();
    internet.PassiveFtp = chkFtpPassiv->isChecked();
}

// Fields are only disabled, not cleared, so their text survives switching between direct and
// proxy. The FTP proxy kind follows the FTP choice along with its four fields.
void TFraConfigInternet::UpdateControlState()
{
    const bool http = rbHttpProxy->isChecked();
    // The casts give the list a single element type; a braced list of differing pointer types
    // could not be deduced in this loop.
    for (QWidget *w : {static_cast<QWidget *>(edtHttpServer), static_cast<QWidget *>(edtHttpPort),
                       static_cast<QWidget *>(edtHttpUser), static_cast<QWidget *>(edtHttpPassword)})
        w->setEnabled(http);
    const bool ftp = rbFtpProxy->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(cbxFtpProxyType), static_cast<QWidget *>(edtFtpServer),
                       static_cast<QWidget *>(edtFtpPort), static_cast<QWidget *>(edtFtpUser),
                       static_cast<QWidget *>(edtFtpPassword)})
        w->setEnabled(ftp);
}

// clicked arrives after the box has changed, so an unchecked box here means it was just switched
// off. The message only informs; the choice stands.
void TFraConfigInternet::chkIsImageUploadOptimizationClick()
{
    if (!chkIsImageUploadOptimization->isChecked())
        MessageDlg(QStringLiteral("Durch das Deaktivieren der Upload Optimierung wird beim Senden  des Auftrags eine "
                                  "größere Datenmenge übermittelt. Dies kann - abhängig  von Ihrer "
                                  "Internetanbindung - zu längeren Wartezeiten führen."),
                   TMsgDlgType::Warning, mbOK);
}

// Warns only when a verification that was active at loading is switched off. With 2 loaded,
// picking 0 warns; with 0 loaded, going to 1 and back to 0 does not. The new choice is kept in
// either case.
void TFraConfigInternet::cbxUploadVerificationClick()
{
    if (m_storedVerification != 0 && cbxUploadVerification->currentData().toInt() == 0)
        MessageDlg(QStringLiteral("Wenn Sie die Upload Überprüfung wirklich deaktivieren, wird nicht überprüft ob die "
                                  "übermittelten Aufträge vollständig am Server eingelangt sind."),
                   TMsgDlgType::Warning, mbOK);
}

// Steps 1 and 2 open the window for the HTTP or the FTP test, 3 and 4 change its text and
// progress, and 5 closes it. Other numbers do nothing.
void TFraConfigInternet::ShowTestStatus(int step)
{
    // Steps 3 and 4 create the window as well if it is missing, so the cases below can use
    // m_status without a check. Only steps 1 and 2 make it visible.
    if (step >= 1 && step <= 4 && !m_status) {
        m_status = std::make_unique<TFrmStatus>(window());
        m_status->setObjectName(QStringLiteral("FrmTestStatus"));
    }
    switch (step) {
    case 1:
    case 2:
        m_status->SetTitle(step == 1 ? QStringLiteral("Http Verbindung testen") : QStringLiteral("Ftp Verbindung testen"));
        m_status->SetProgress(15);
        m_status->show();
        // repaint draws at once, while update would wait for the event loop and the test goes on
        // directly after this call.
        m_status->repaint();
        break;
    case 3:
        m_status->SetStatusText(QStringLiteral("Verbindung herstellen"));
        m_status->SetProgress(60);
        break;
    case 4:
        m_status->SetStatusText(QStringLiteral("Verbindung testen"));
        m_status->SetProgress(40);
        break;
    case 5:
        // Does nothing when no window is open, so closing twice is harmless.
        m_status.reset();
        break;
    default:
        break;
    }
}

// Fetches the check address of the first server with the proxy as entered on the page. A failure
// leaves as an exception and reaches the RunGuarded call around the button's handler, so the
// success message is shown only when the request went through.
void TFraConfigInternet::btnHttpTestClick()
{
    ShowTestStatus(1);
    try {
        const TApplicationSettings &settings = TApplicationSettings::Instance();
        THttpClient client;
        settings.ConfigureHttp(client);
        // Removes whatever proxy ConfigureHttp may have set, so the outcome depends on this page
        // alone. Without it, a test with the direct connection chosen could still run through a
        // stored proxy.
        client.ClearProxy();
        if (rbHttpProxy->isChecked()) {
            THttpProxy proxy;
            proxy.Port = PortOf(edtHttpPort);
            proxy.Server = edtHttpServer->text();
            proxy.UserName = edtHttpUser->text();
            proxy.Password = edtHttpPassword->text();
            proxy.BasicAuthentication = !proxy.Password.isEmpty();
            client.SetProxy(proxy);
        }
        client.MaxRedirects = 10;
        ShowTestStatus(3);
        const TSystemSettings &system = settings.SystemSettings();
        // Checked before GetFirstServer is asked for an entry, so an empty list gives a clear
        // message.
        if (system.Servers.empty())
            throw Exception(QStringLiteral("Kein Server zum Test verfügbar"));
        const QString url = LabServiceUrl(system.GetFirstServer().Host, system.Urls().Check);
        // The lambda refers to client and url on this method's stack, so the call has to be
        // finished before the method goes on.
        RunOffUiThread([&] { client.Get(url); });
    } catch (...) {
        // The window is closed before the exception moves on, so it does not stay open while the
        // error is handled. Catching everything includes EAbort.
        ShowTestStatus(5);
        throw;
    }
    ShowTestStatus(5);
    MessageDlg(QStringLiteral("Http Verbindung erfolgreich getestet"), TMsgDlgType::Information, mbOK);
}

// Works in two stages. The first sets up the client and reports problems with the settings before
// any window is open; the second connects, lists a directory and collects the error text, so that
// one place at the end closes the window and shows the result.
void TFraConfigInternet::btnFtpTestClick()
{
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    TFtpClient client;
    try {
        // The upload server is the second entry of the list, hence at least two are needed before
        // Servers[1] is read.
        if (system.Servers.size() < 2)
            throw Exception(QStringLiteral("Kein Uploadserver zum Test verfügbar"));
        const TSystemSettingsServer &server = system.Servers[1];
        ConfigureLabFtp(client, server);
        // This line and the next come after ConfigureLabFtp so that the page's values win over
        // what that call set: no status callback, and the passive mode as ticked here even if it
        // is not saved yet.
        client.OnStatus = nullptr;
        client.Passive = chkFtpPassiv->isChecked();
        // With the direct connection chosen this stays as constructed, and SetProxy below then
        // replaces any proxy the client had before.
        TFtpProxy proxy;
        if (rbFtpProxy->isChecked()) {
            proxy.Port = PortOf(edtFtpPort);
            proxy.Host = edtFtpServer->text();
            proxy.UserName = edtFtpUser->text();
            proxy.Password = edtFtpPassword->text();
            proxy.Type = cbxFtpProxyType->currentData().toInt();
        }
        // Checked before connecting, so an unsupported kind is reported by its name and not as a
        // network error.
        if (!TFtpClient::IsProxyTypeSupported(proxy.Type))
            throw Exception(QStringLiteral("Die Proxy-Art \"%1\" wird von dieser Station nicht unterstützt. "
                                           "Möglich sind: None, UserSite, Site, Open, UserPass, Transparent und HttpProxyWithFtp.")
                                .arg(cbxFtpProxyType->currentText()));
        client.SetProxy(proxy);
        client.UserName = server.User;
        client.Password = server.Password;
        client.ConnectTimeout = 5000;
    } catch (const EAbort &) {
        // EAbort goes on to the caller unchanged, so an abort is not presented as a failed
        // connection.
        throw;
    } catch (const std::exception &e) {
        // The missing upload server is passed on with its own message, as no connection was tried.
        // Other setup errors are shown here with the failure heading; returning needs no
        // ShowTestStatus(5), because the window is not open yet.
        if (system.Servers.size() < 2)
            throw;
        MessageDlg(QStringLiteral("Verbindung fehlgeschlagen.\r\n\r\n") + ExceptionMessage(e), TMsgDlgType::Error, mbOK);
        return;
    }
    bool ok = false;
    QString error;
    try {
        ShowTestStatus(2);
        ShowTestStatus(3);
        // Connecting and listing are separate calls so that the status can move on between them.
        RunOffUiThread([&] { client.Connect(); });
        ShowTestStatus(4);
        // Listing goes further than the login: FTP sends a listing over a separate data
        // connection, so this also tries out the passive mode setting.
        RunOffUiThread([&] {
            client.List();
            client.Disconnect();
        });
        // Reached only when connecting, listing and disconnecting all came through without an
        // exception.
        ok = true;
    } catch (const EFtpError &e) {
        // A protocol error without a reply code whose text contains "closed" means the server
        // ended the connection without an answer, and gets a message of its own. An error that
        // carries a reply code, such as 530, keeps the text it came with.
        error = e.ErrorKind() == EFtpError::Protocol && e.ReplyCode() == 0 && e.Message().contains(QLatin1String("closed"))
                    ? QStringLiteral("Die Verbindung wurde unerwartet vom Server beendet.")
                    : e.Message();
    } catch (const std::exception &e) {
        error = ExceptionMessage(e);
    }
    // Runs after success and failure alike. When List raised, the Disconnect beside it was skipped
    // and the session may still be open; after a success this is the second call.
    client.Disconnect();
    // Closed before the result is shown, so the progress window does not stay up beside the
    // message.
    ShowTestStatus(5);
    if (ok)
        MessageDlg(QStringLiteral("Ftp Verbindung erfolgreich getestet"), TMsgDlgType::Information, mbOK);
    else
        MessageDlg(QStringLiteral("Verbindung fehlgeschlagen.\r\n\r\n") + error, TMsgDlgType::Error, mbOK);
}

} // namespace pelvaro
