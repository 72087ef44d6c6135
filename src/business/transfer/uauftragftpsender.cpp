#include "uauftragftpsender.h"

#include "uauftragsenderimageoptimizerthread.h"
#include "ulabserverurl.h"
#include "uxmltools.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"
#include "system/net/uftpclient.h"
#include "system/net/uhttpclient.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"

#include <QElapsedTimer>
#include <QUrl>

namespace pelvaro {

namespace {

QString WithSuffix(const QString &name, const QString &suffix)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot >= 0 ? name.left(dot) : name) + suffix;
}

// The host part of a server entry ("lab.example:8080", "https://lab.example").
QString HostName(const QString &host)
{
    const QUrl url(host.contains(QLatin1String("://")) ? host : QStringLiteral("http://") + host);
    return url.host().isEmpty() ? host : url.host();
}

int Timeout()
{
    const int t = TApplicationSettings::Instance().SystemSettings().HttpTimeout;
    return t > 0 ? t : 5000;
}

} // namespace

TAuftragFtpSender::~TAuftragFtpSender()
{
    StopAndWait();
}

QString TAuftragFtpSender::BuildSessionUrl(TMode mode) const
{
    const QString mail = TApplicationSettings::Instance().UserSettings().GetUserMail();
    QStringList params{QStringLiteral("order=") + AuftragNr(), QStringLiteral("mail=") + mail,
                       QStringLiteral("key=") + Md5Hex(AuftragNr() + Keys::FtpSessionKey() + mail)};
    if (mode == mdFinish || mode == mdCancel)
        params << QStringLiteral("action=stop");
    TApplicationUrlBuilder builder;
    builder.Build(QString(), LabServiceUrl(m_uploadServer ? m_uploadServer->Host : QString(), m_urls.PrepareFtp), 0, params);
    return builder.Url();
}

void TAuftragFtpSender::PrepareFtp()
{
    try {
        const QByteArray reply = HttpGet(BuildSessionUrl(mdStart));
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(Format("Error preparing ftp %s", TXmlTools::ForMessage(reply)));
        bool found = false;
        const QString password = TXmlTools::RootChildText(reply, "data", &found);
        if (!found)
            throw Exception(Format("Invalid data: %s", TXmlTools::ForMessage(reply)));
        m_ftpPassword = password;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        if (Stopped())
            throw;
        throw CreateFmt(QStringLiteral("%s.PrepareFtp"), e, ClassName());
    }
}

void TAuftragFtpSender::Upload()
{
    QElapsedTimer started;
    started.start();
    const TInternetUserSettings &internet = TApplicationSettings::Instance().UserSettings().Internet();
    if (!m_ftpPassword.isEmpty()) {
        LogInfo(QStringLiteral("Reusing prepared ftp session for auftrag ") + AuftragNr());
    } else {
        LogInfo(QStringLiteral("Preparing ftp session for auftrag ") + AuftragNr());
        PrepareFtp();
    }
    LogInfo(QStringLiteral("Ftp Verbindung aufbauen"));
    TFtpClient client;
    client.Host = HostName(m_uploadServer->Host);
    client.Port = m_uploadServer->FtpPort;
    client.UserName = AuftragNr();
    client.Password = m_ftpPassword;
    client.Passive = internet.PassiveFtp;
    client.ConnectTimeout = Timeout();
    client.ReadTimeout = Timeout();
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
    client.OnWorkBegin = [this](std::int64_t size) { SetProgressMax(size); };
    client.OnWork = [this](std::int64_t count) { SetProgress(count); };
    RegisterFtp(&client);
    {
        std::lock_guard<std::mutex> lock(m_clientLock);
        m_client = &client;
    }
    auto release = [&] {
        TerminateFtpConnection();
        UnregisterFtp(&client);
        std::lock_guard<std::mutex> lock(m_clientLock);
        m_client = nullptr;
    };
    try {
        SetStatus(ssConnect, client.Host);
        client.Connect();

        std::vector<int> all;
        for (int i = 0; i < int(UploadPositionen().size()); ++i)
            all.push_back(i);
        int last = LastIndex();
        UploadFiles(all, last, true);

        std::vector<int> missing = CheckUploadedFiles();
        if (!missing.empty()) {
            SetStatus(ssResend);
            LogWarning(Format("%d unvollständig / fehlerhaft übertragene Dateien nochmals senden", int(missing.size())));
            int index = -1;
            UploadFiles(missing, index, false);
            missing = CheckUploadedFiles();
            if (!missing.empty()) {
                SetStatus(ssMissing, QString::number(missing.size()));
                LogError(Format("%d unvollständig / fehlerhaft übertragene Dateien nach Resendversuch vorhanden",
                                int(missing.size())));
                throw EAbort(QStringLiteral("retry failed"));
            }
        }

        SetStatus(ssDescription);
        LogInfo(QStringLiteral("Sending order information"));
        WriteDsc();
        UploadFile(DscFileName(), false, true, true, AuftragNr() + QStringLiteral(".dsc"));
        ReportCheckpoint(TAuftragSenderCheckpoint::stDescriptionSent);

        LogInfo(QStringLiteral("Generating optimization statistics"));
        WriteStatistik(started.elapsed() / 1000);
        UploadFile(StatistikFileName(), true, true, false, QStringLiteral("statistik.xml"));
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TAuftragFtpSender::UploadFiles(const std::vector<int> &list, int &index, bool mainPass)
{
    const bool optimizing = TApplicationSettings::Instance().UserSettings().Internet().ImageUploadOptimization;
    std::unique_ptr<TAuftragSenderImageOptimizerThread> optimizer;
    int optimizerFor = -1;
    QString optimizerName;
    auto start = [&](int k) {
        optimizerName = Source(list[std::size_t(k)]).FileName;
        optimizer = StartImageOptimizer(list[std::size_t(k)]);
        optimizerFor = k;
    };
    try {
        const int count = int(list.size());
        if (index + 1 < count)
            start(index + 1);
        for (int k = index + 1; k < count; ++k) {
            const int position = list[std::size_t(k)];
            TAuftragUploadPosition &p = *UploadPositionen()[std::size_t(position)];
            if (optimizer && optimizerFor == k) {
                if (optimizing)
                    SetStatus(ssOptimize, optimizerName);
                optimizer->wait();
                if (optimizer->Failed())
                    throw Exception(QStringLiteral("Error in ImageOptimizerThread: ") + optimizer->ErrorText());
                optimizer.reset();
            }
            CheckStopped(QStringLiteral("Thread aborted"));
            if (k + 1 < count)
                start(k + 1);
            SetStatus(ssTransfer, p.FileName);
            UploadFile(p.GetLocalFileName(), false, false, false, p.TargetName);
            FileSent(position);
            index = k;
            if (mainPass) {
                SetLastIndex(position);
                ReportCheckpoint(TAuftragSenderCheckpoint::stFileSent);
            }
        }
    } catch (...) {
        if (optimizer)
            optimizer->wait();
        throw;
    }
}

void TAuftragFtpSender::UploadFile(const QString &localFile, bool ignoreFailure, bool shortLog, bool rename,
                                   const QString &remoteName)
{
    const QString target = rename ? WithSuffix(remoteName, QStringLiteral(".tmp")) : remoteName;
    bool through = false;
    for (int attempt = 1; attempt <= 4 && !through && !Stopped(); ++attempt) {
        if (attempt > 1) {
            LogInfo(Format("TAuftragFtpSender.Upload: Retry %d", attempt - 1));
            SetStatus(ssRetry, QString::number(attempt - 1));
        }
        LogInfo(shortLog ? Format("Uploading as %s", target) : Format("Uploading %s as %s", localFile, target));
        try {
            m_client->Put(localFile, target);
            if (rename)
                m_client->Rename(target, WithSuffix(remoteName, QStringLiteral(".dsc")));
            LogInfo(QStringLiteral("Uploaded file successfully"));
            through = true;
        } catch (const std::exception &e) {
            CheckStopped(QStringLiteral("Thread terminated"));
            LogError(Format("TAuftragFtpSender.Upload: %s", localFile));
            LogError(ExceptionMessage(e));
            if (!ignoreFailure)
                SetStatus(ssAttemptFailed);
            VerifyConnection();
        }
    }
    if (!through) {
        CheckStopped(QStringLiteral("Thread terminated"));
        LogError(Format("Failed to upload %s", localFile));
        if (!ignoreFailure)
            throw EAbort(QStringLiteral("Upload failed"));
    }
}

void TAuftragFtpSender::VerifyConnection()
{
    LogInfo(QStringLiteral("Verifying connection after failure"));
    try {
        if (!m_client->Connected()) {
            LogWarning(QStringLiteral("Not connected anymore. Trying do reconnect."));
            m_client->Connect();
        }
    } catch (const std::exception &e) {
        LogError(Format("Verifying connection failed: %s", ExceptionMessage(e)));
    }
}

std::vector<int> TAuftragFtpSender::CheckUploadedFiles()
{
    std::vector<int> result;
    const std::uint8_t verification = TApplicationSettings::Instance().UserSettings().Internet().UploadVerification;
    if (verification == 0)
        return result;
    LogInfo(QStringLiteral("Überprüfen der übertragenen Dateien"));
    const std::vector<TFtpListEntry> listing = m_client->List();
    for (int i = 0; i < int(UploadPositionen().size()); ++i) {
        const TAuftragUploadPosition &p = *UploadPositionen()[std::size_t(i)];
        const TFtpListEntry *found = nullptr;
        for (const auto &e : listing)
            if (e.Name.compare(p.TargetName, Qt::CaseInsensitive) == 0) {
                found = &e;
                break;
            }
        const std::int64_t local = SentSize(i);
        if (found && (found->Size == local || verification == 1))
            continue;
        result.push_back(i);
        if (found)
            LogWarning(Format("Different filesize for file %s, server: %d, local: %d", p.TargetName,
                              static_cast<long long>(found->Size), static_cast<long long>(local)));
        else
            LogWarning(QStringLiteral("File ") + p.TargetName + QStringLiteral(" missing on server."));
    }
    return result;
}

void TAuftragFtpSender::TerminateFtpConnection()
{
    try {
        if (m_client)
            m_client->Disconnect();
    } catch (const std::exception &e) {
        LogError(Format("%s.TerminateFtpConnection: %s", ClassName(), ExceptionMessage(e)));
    }
}

void TAuftragFtpSender::Finish(TMode mode)
{
    TAuftragSender::Finish(mode);
    LogInfo(QStringLiteral("Terminating ftp session"));
    try {
        const QByteArray reply = HttpGet(BuildSessionUrl(mode));
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(QStringLiteral("Response was not ok: ") + TXmlTools::ForMessage(reply));
    } catch (const std::exception &e) {
        LogInfo(Format("Error terminating ftp session: %s", ExceptionMessage(e)));
    }
}

void TAuftragFtpSender::Cancel()
{
    LogInfo(QStringLiteral("Cancelling ftp upload due to user action"));
    TAuftragSender::Cancel();
}

} // namespace pelvaro
