#include "uauftraghttpsender.h"

#include "uauftragsenderimageoptimizerthread.h"
#include "ulabserverurl.h"
#include "uxmltools.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"
#include "system/net/uhttpclient.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <pugixml.hpp>

namespace pelvaro {

TAuftragHttpSender::~TAuftragHttpSender()
{
    StopAndWait();
}

QString TAuftragHttpSender::BuildCheckUrl() const
{
    TApplicationUrlBuilder builder;
    builder.Build(QString(), LabServiceUrl(m_uploadServer ? m_uploadServer->Host : QString(), m_urls.Upload), 0,
                  {QStringLiteral("id=") + AuftragNr(), QStringLiteral("action=check"),
                   QStringLiteral("key=") + Md5Hex(Keys::HttpCheckKey() + AuftragNr(), false)});
    return builder.Url();
}

void TAuftragHttpSender::Upload()
{
    LogInfo(QStringLiteral("Http Verbindung aufbauen"));
    THttpLease lease(*this);
    THttpClient &client = *lease;
    QElapsedTimer started;
    started.start();

    SendAllChecked(QStringLiteral("Thread terminated"),
                   [this, &client](TAuftragUploadPosition &p) {
                       UploadFile(client, p.GetLocalFileName(), false, p.TargetName);
                   },
                   [this, &client] { return CheckUploadedFiles(client); });

    SetStatus(ssDescription);
    LogInfo(QStringLiteral("Sending order information"));
    WriteDsc();
    UploadFile(client, DscFileName(), false, Format("%s.dsc", AuftragNr()));
    ReportCheckpoint(TAuftragSenderCheckpoint::stDescriptionSent);

    WriteStatistik(started.elapsed() / 1000);
    UploadFile(client, StatistikFileName(), true, QStringLiteral("statistik.xml"));
}

void TAuftragHttpSender::UploadFile(THttpClient &client, const QString &localFile, bool ignoreFailure,
                                    const QString &remoteName)
{
    const QString url = LabServiceUrl(m_uploadServer->Host, m_urls.Upload) + QStringLiteral("?id=")
        + TApplicationUrlBuilder::Encode(AuftragNr());
    THttpRequest request;
    request.Method = "POST";
    request.Url = url;
    THttpFormPart file;
    file.Name = "file";
    file.FilePath = localFile;
    file.FileName = TAuftragSenderImageOptimizerThread::SafeName(QFileInfo(localFile).fileName()).toUtf8();
    file.ContentType = "application/octet-stream";
    THttpFormPart name;
    name.Name = "filename";
    name.Value = remoteName.toUtf8();
    request.Form = {file, name};

    // the silence limit guards the upload; the whole request may take as long as
    // the file needs at a slow line (8 KiB/s) and two minutes more
    const int deadline = client.Deadline;
    client.Deadline = int(std::min<std::int64_t>(std::int64_t(120000) + QFileInfo(localFile).size() / 8, 24LL * 3600 * 1000));
    client.OnWorkBegin = [this](std::int64_t size) { SetProgressMax(size); };
    client.OnWork = [this](std::int64_t count) { SetProgress(count); };
    struct Detach
    {
        THttpClient &c;
        int deadline;
        ~Detach()
        {
            c.Deadline = deadline;
            c.OnWorkBegin = nullptr;
            c.OnWork = nullptr;
        }
    } detach{client, deadline};

    LogInfo(Format("Uploading %s", localFile));
    LogDebug(Format("Sending %s to %s", localFile, THttpClient::UrlForMessages(url)));
    bool through = false;
    for (int attempt = 1; attempt <= 4 && !through; ++attempt) {
        if (attempt > 1) {
            LogInfo(Format("TAuftragHttpSender.Upload: Retry %d", attempt - 1));
            SetStatus(ssRetry, QString::number(attempt - 1));
        }
        try {
            const THttpResponse response = client.Execute(request);
            LogDebug(TXmlTools::ForMessage(response.Body));
            if (!TXmlTools::IsStatusOk(response.Body))
                throw Exception(QStringLiteral("Response was failed"));
            through = true;
        } catch (const std::exception &e) {
            CheckStopped(QStringLiteral("Thread terminated"));
            LogError(Format("TAuftragHttpSender.Upload: %s", localFile));
            LogError(ExceptionMessage(e));
            SetProgress(0);
            if (!ignoreFailure)
                SetStatus(ssAttemptFailed);
        }
    }
    if (!through) {
        LogError(Format("Failed to upload %s", localFile));
        if (!ignoreFailure)
            throw EAbort(QStringLiteral("Upload failed"));
    }
}

std::vector<int> TAuftragHttpSender::CheckUploadedFiles(THttpClient &client)
{
    if (TApplicationSettings::Instance().UserSettings().Internet().UploadVerification == 0)
        return {};
    try {
        LogInfo(QStringLiteral("Überprüfen der übertragenen Dateien"));
        const QByteArray reply = client.Get(BuildCheckUrl());
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(QStringLiteral("Fehler beim Überprüfen der upgeloadeten Files"));
        pugi::xml_document doc;
        doc.load_buffer(reply.constData(), std::size_t(reply.size()));
        const pugi::xml_node files = doc.document_element().child("files");
        return FilesMissingOnServer([&](const QString &name) -> std::optional<std::int64_t> {
            for (pugi::xml_node f = files.first_child(); f; f = f.next_sibling())
                if (QString::fromUtf8(f.attribute("name").value()).compare(name, Qt::CaseInsensitive) == 0)
                    return f.attribute("size").as_llong(-1);
            return std::nullopt;
        });
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        if (Stopped())
            throw;
        throw CreateFmt(QStringLiteral("%s.CheckUploadedFiles"), e, ClassName());
    }
}

void TAuftragHttpSender::Cancel()
{
    LogInfo(QStringLiteral("Cancelling http upload due to user action"));
    TAuftragSender::Cancel();
}

} // namespace pelvaro
