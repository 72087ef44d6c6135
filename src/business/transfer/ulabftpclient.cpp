/*
 * Copies one server's address and the current internet settings into a client handed in by the
 * caller, who keeps it and starts the connection. Later changes of these settings do not reach the
 * client until this runs again.
 */
#include "ulabftpclient.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "system/net/uftpclient.h"
#include "system/ulogfile.h"

#include <QUrl>

namespace pelvaro {

void ConfigureLabFtp(TFtpClient &client, const TSystemSettingsServer &server)
{
    const TApplicationSettings &settings = TApplicationSettings::Instance();
    const QString &host = server.Host;
    // QUrl finds a host only behind a scheme, so one is put in front when missing.
    // "labhost:8080/x" yields "labhost"; the port in the text is dropped in favour of FtpPort.
    const QUrl url(host.contains(QLatin1String("://")) ? host : QStringLiteral("http://") + host);
    client.Host = url.host().isEmpty() ? host : url.host();
    client.Port = server.FtpPort;
    // A negative value gets the 5000 ms as well.
    const int timeout = settings.SystemSettings().HttpTimeout > 0 ? settings.SystemSettings().HttpTimeout : 5000;
    client.ConnectTimeout = timeout;
    client.ReadTimeout = timeout;
    const TInternetUserSettings &internet = settings.UserSettings().Internet();
    client.Passive = internet.PassiveFtp;
    if (internet.FtpProxyActive) {
        TFtpProxy proxy;
        proxy.Type = internet.FtpProxy.Type;
        proxy.Host = internet.FtpProxy.Host;
        proxy.Port = internet.FtpProxy.Port;
        proxy.UserName = internet.FtpProxy.UserName;
        proxy.Password = internet.FtpProxy.Password;
        client.SetProxy(proxy);
    }
    client.OnStatus = [](const QString &text) { LogDebug(text); };
}

} // namespace pelvaro
