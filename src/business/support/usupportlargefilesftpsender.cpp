/*
 * Uploads the large attachments of a support request to one lab server by FTP and collects a
 * download link for each. Callers add files, call SelectLargeFiles, then Execute, then read Links.
 * Execute registers a session over HTTP, receives the FTP password in the reply, uploads the files
 * and ends the session over HTTP. The session id ties this together: it is part of the signed
 * session request, the FTP user name and every link.
 */
#include "usupportlargefilesftpsender.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragsender.h"
#include "business/transfer/uauftragsenderimageoptimizerthread.h"
#include "business/transfer/ulabftpclient.h"
#include "business/settings/ulabserverurl.h"
#include "business/transfer/uxmltools.h"
#include "system/net/uftpclient.h"
#include "system/net/uhttpclient.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"
#include "system/urandomservice.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <vector>

namespace pelvaro {

TSupportLargeFilesFtpSender::TSupportLargeFilesFtpSender() = default;
TSupportLargeFilesFtpSender::~TSupportLargeFilesFtpSender() = default;

// Starts afresh at each call. The limit is exclusive: a file of exactly 1,000,000 bytes is not
// selected.
void TSupportLargeFilesFtpSender::SelectLargeFiles()
{
    m_largeFiles.clear();
    for (const QString &f : m_files) {
        const QFileInfo info(f);
        if (info.isFile() && info.size() > kLargeFileBytes)
            m_largeFiles << f;
    }
}

// Reads the sizes from disk again, so a file deleted since the selection adds 0.
std::int64_t TSupportLargeFilesFtpSender::GetLargeFilesSize() const
{
    std::int64_t sum = 0;
    for (const QString &f : m_largeFiles)
        sum += QFileInfo(f).size();
    return sum;
}

// The number keeps files of the same name from different folders apart: index 0 and "scan.zip"
// give "00_scan.zip" if SafeName leaves the name alone. From index 100 on the number has three
// digits.
QString TSupportLargeFilesFtpSender::RemoteName(int index, const QString &fileName)
{
    return QStringLiteral("%1_").arg(index, 2, 10, QLatin1Char('0'))
        + TAuftragSenderImageOptimizerThread::SafeName(QFileInfo(fileName).fileName());
}

// Only sets the flag, which the HTTP and FTP clients hold as their cancel token and Execute checks
// between servers. It is never reset, so a cancelled object stays cancelled.
void TSupportLargeFilesFtpSender::Cancel()
{
    m_cancel->store(true);
}

// Start and stop share one address and differ only in "action=stop". The key is an MD5 over
// session id, support key and mail address, in this order.
QString TSupportLargeFilesFtpSender::SessionUrl(const TSystemSettingsServer &server, bool stop) const
{
    const TApplicationSettings &settings = TApplicationSettings::Instance();
    const QString mail = settings.UserSettings().GetUserMail();
    QStringList params{QStringLiteral("order=") + m_sessionId, QStringLiteral("mail=") + mail,
                       QStringLiteral("key=") + TAuftragSender::Md5Hex(m_sessionId + Keys::Value(QStringLiteral("SupportSessionKey")) + mail)};
    if (stop)
        params << QStringLiteral("action=stop");
    TApplicationUrlBuilder builder;
    builder.Build(QString(), LabServiceUrl(server.Host, settings.SystemSettings().Urls().PrepareFtp), 0, params);
    return builder.Url();
}

// The id is an MD5 over "host:remote name:session id". It is built from the plain remote name,
// while the address carries the encoded one.
QString TSupportLargeFilesFtpSender::Link(const TSystemSettingsServer &server, const QString &remoteName) const
{
    const QString key = TAuftragSender::Md5Hex(server.Host + QStringLiteral(":") + remoteName + QStringLiteral(":") + m_sessionId, false);
    TApplicationUrlBuilder builder;
    builder.Build(QString(), LabServiceUrl(server.Host, TApplicationSettings::Instance().SystemSettings().Urls().SupportFile), 0,
                  {QStringLiteral("source=") + m_sessionId, QStringLiteral("file=") + TApplicationUrlBuilder::Encode(remoteName),
                   QStringLiteral("id=") + key});
    return builder.Url();
}

// Registers the session and returns the text of the reply's "data" element as the FTP password.
// The found flag decides about failure; the text itself is not tested.
QString TSupportLargeFilesFtpSender::PrepareFtp(const TSystemSettingsServer &server)
{
    try {
        auto client = TApplicationSettings::Instance().ConfigureHttp();
        client->SetCancelToken(m_cancel);
        const QByteArray reply = client->Get(SessionUrl(server, false));
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(Format("Error preparing ftp %s", TXmlTools::ForMessage(reply)));
        bool found = false;
        const QString password = TXmlTools::RootChildText(reply, "data", &found);
        if (!found)
            throw Exception(Format("Invalid data: %s", TXmlTools::ForMessage(reply)));
        return password;
    } catch (const std::exception &e) {
        throw CreateFmt(QStringLiteral("%s.PrepareFtp"), e, QStringLiteral("TSupportLargeFilesFtpSender"));
    }
}

// Errors are only logged, because Execute also calls this while handling an upload error, which a
// new exception would replace. The client gets no cancel token, so the stop request is still sent
// after a cancel.
void TSupportLargeFilesFtpSender::TerminateSession(const TSystemSettingsServer &server)
{
    LogInfo(QStringLiteral("Terminating ftp session"));
    try {
        auto client = TApplicationSettings::Instance().ConfigureHttp();
        const QByteArray reply = client->Get(SessionUrl(server, true));
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(QStringLiteral("Response was not ok: ") + TXmlTools::ForMessage(reply));
    } catch (const std::exception &e) {
        LogInfo(Format("Error terminating ftp session: %s", ExceptionMessage(e)));
    }
}

void TSupportLargeFilesFtpSender::Execute()
{
    const TApplicationSettings &settings = TApplicationSettings::Instance();
    // A copy, so that failed servers can be struck off without changing the settings.
    std::vector<TSystemSettingsServer> left = settings.SystemSettings().Servers;
    m_links.clear();
    // "S" and 17 digits, down to the millisecond.
    m_sessionId = QStringLiteral("S") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    QString password;
    bool havePassword = false;
    TSystemSettingsServer server;
    try {
        // Tries up to three different servers, as each failed one leaves the list; with two
        // configured it ends after two.
        for (int attempt = 0; attempt < 3 && !left.empty() && !havePassword; ++attempt) {
            const std::size_t index = left.size() == 1 ? 0 : std::size_t(Services::RandomIndex(int(left.size()) - 1));
            server = left[index];
            LogInfo(Format("Registering supportid %s at server %s", m_sessionId, server.Host));
            try {
                password = PrepareFtp(server);
                havePassword = true;
            } catch (const std::exception &e) {
                TApplicationSettings::LogException(QStringLiteral("Error using Server ") + server.Host, e);
            }
            if (!havePassword)
                left.erase(left.begin() + std::ptrdiff_t(index));
            // A cancel during PrepareFtp arrives there as an ordinary error and is logged above.
            // Without this check the next server would be tried.
            if (m_cancel->load())
                throw EAbort(QStringLiteral("Support upload cancelled"));
        }
        if (!havePassword)
            throw Exception(QStringLiteral("Failed connect to ftp server, no session password gathered"));
        // The session is registered from here on, so both the normal and the failing way out must
        // terminate it.
        try {
            LogInfo(QStringLiteral("Establishing connection to ftp server"));
            LogInfo(QStringLiteral("Ftp Verbindung aufbauen"));
            TFtpClient client;
            ConfigureLabFtp(client, server);
            client.UserName = m_sessionId;
            client.Password = password;
            client.SetCancelToken(m_cancel);
            client.OnWorkBegin = [this](std::int64_t size) { m_announced = size; };
            // 250,000 of 1,000,000 announced bytes give 25. As long as no size is announced the
            // percentage is 0, which avoids a division by zero.
            client.OnWork = [this](std::int64_t done) {
                const int percent = m_announced > 0 ? int(qRound64(double(done) * 100.0 / double(m_announced))) : 0;
                if (OnProgress)
                    OnProgress(m_current, percent);
            };
            client.Connect();
            for (int i = 0; i < m_largeFiles.size(); ++i) {
                // Set before Put, because the progress callback reports this name during the
                // transfer.
                m_current = m_largeFiles[i];
                const QString remote = RemoteName(i, m_current);
                LogInfo(Format("Uploading file %s as %s", m_current, remote));
                client.Put(m_current, remote);
                // Added only after Put returns, so after a failure Links() holds just the files
                // uploaded before it.
                m_links << Link(server, remote);
            }
            client.Disconnect();
        } catch (...) {
            TerminateSession(server);
            throw;
        }
        TerminateSession(server);
    } catch (const EAbort &) {
        // Passed on unwrapped so that the caller can tell a cancel from a failure; this handler
        // must stay ahead of the general one.
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt(QStringLiteral("%s.Execute"), e, QStringLiteral("TSupportLargeFilesFtpSender"));
    }
}

} // namespace pelvaro
