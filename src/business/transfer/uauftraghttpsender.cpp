/*
 * Carries one order to the lab over HTTP, with one client that Upload leases for its whole length
 * so that Cancel can interrupt it. Each upload is a POST that counts as done when the reply's
 * status is ok, not when the transfer ends. SendAllChecked drives the images and the repeat of
 * missing ones, then the description and the statistics follow. The list of files the server holds
 * is asked for through m_client, which is set only while Upload runs; that list serves a continued
 * run, the check after sending and the question whether an unanswered file arrived.
 */
#include "uauftraghttpsender.h"

#include "uauftragsenderimageoptimizerthread.h"
#include "business/settings/ulabserverurl.h"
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
    // Ends the run while the overrides of this class can still be called; in the base destructor
    // it would be too late for them.
    StopAndWait();
}

// The digest covers the key first and the order number after it, in lower case hex. A change of
// order or case changes the value the server compares.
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
    m_client = &client;
    // Clears m_client on every way out, exceptions included. It is declared after the lease and so
    // destroyed before it, which keeps the pointer from outliving the client.
    struct Forget
    {
        THttpClient *&client;
        ~Forget() { client = nullptr; }
    } forget{m_client};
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
    const QString dsc = Format("%s.dsc", AuftragNr());
    // True only in a continued run whose listing, taken before the images were sent, already
    // showed the description with the size of the one just written.
    if (OnServer(dsc, LocalSize(DscFileName())))
        LogInfo(QStringLiteral("Die Auftragsbeschreibung ist bereits auf dem Server"));
    else
        UploadFile(client, DscFileName(), false, dsc);
    // Later runs skip Upload from this stage on, so it must not be reported before the description
    // has arrived.
    ReportCheckpoint(TAuftragSenderCheckpoint::stDescriptionSent);

    if (!OnServer(QStringLiteral("statistik.xml"), -1)) {
        WriteStatistik(started.elapsed() / 1000);
        // The flag lets the order go on when the statistics cannot be sent.
        UploadFile(client, StatistikFileName(), true, QStringLiteral("statistik.xml"));
    }
}

// Posts one file with up to four attempts, all with the same request. When none succeeds,
// FileFailed throws unless ignoreFailure is set; a stop throws in both cases.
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
    // This field carries the name the lab is to store, and the later checks look for exactly this
    // name. The name inside the file part is only that of the local file.
    THttpFormPart name;
    name.Name = "filename";
    name.Value = remoteName.toUtf8();
    request.Form = {file, name};

    // silence ends an attempt, not its duration: the client gives the request
    // the time its bytes need at the slowest line's rate as long as they move
    client.OnWorkBegin = [this](std::int64_t size) { SetProgressMax(size); };
    client.OnWork = [this](std::int64_t count) { SetProgress(count); };
    // The client outlives this call and goes on to other requests such as the final check, whose
    // bytes would otherwise be shown as progress of this file.
    struct Detach
    {
        THttpClient &c;
        ~Detach()
        {
            c.OnWorkBegin = nullptr;
            c.OnWork = nullptr;
        }
    } detach{client};

    LogInfo(Format("Uploading %s", localFile));
    LogDebug(Format("Sending %s to %s", localFile, THttpClient::UrlForMessages(url)));
    bool through = false;
    bool unanswered = true;      // every attempt so far sent the file and heard nothing
    bool lastUnanswered = false;
    for (int attempt = 1; attempt <= 4 && !through; ++attempt) {
        if (attempt > 1) {
            LogInfo(Format("TAuftragHttpSender.Upload: Retry %d", attempt - 1));
            SetStatus(ssRetry, QString::number(attempt - 1));
        }
        try {
            // Repeated for each attempt, so a deadline changed in the meantime holds from the next
            // attempt on.
            THttpLease::Configure(client);
            // the last attempt's file left whole and its answer was lost: the
            // lab may hold it already, and sending it again costs as long
            if (lastUnanswered && HeldWhole(localFile, remoteName)) {
                LogInfo(Format("%s is on the server whole already", remoteName));
                through = true;
                break;
            }
            const THttpResponse response = client.Execute(request);
            LogDebug(TXmlTools::ForMessage(response.Body));
            // A reply that arrived but is not ok is a failed attempt with an answer: the next
            // attempt sends at once without asking for the file, and the lab no longer counts as
            // silent.
            if (!TXmlTools::IsStatusOk(response.Body))
                throw Exception(QStringLiteral("Response was failed"));
            through = true;
        } catch (const std::exception &e) {
            CheckStopped(QStringLiteral("Thread terminated"));
            LogError(Format("TAuftragHttpSender.Upload: %s", localFile));
            LogError(ExceptionMessage(e));
            lastUnanswered = IsUnanswered(e);
            unanswered = unanswered && lastUnanswered;
            // The failed attempt may have stopped at any percentage; the next one starts from the
            // beginning.
            SetProgress(0);
            if (!ignoreFailure)
                SetStatus(ssAttemptFailed);
        }
    }
    if (!through) {
        LogError(Format("Failed to upload %s", localFile));
        if (!ignoreFailure)
            FileFailed(unanswered);
    }
}

bool TAuftragHttpSender::HeldWhole(const QString &localFile, const QString &remoteName)
{
    try {
        // Asks the server anew, because the list behind OnServer is older than the attempt in
        // question.
        const std::optional<std::int64_t> there = SizeOn(ServerFiles(), remoteName);
        return there && *there == LocalSize(localFile);
    } catch (const std::exception &e) {
        CheckStopped(QStringLiteral("Thread terminated"));
        // the question is an extra: without an answer the file is sent again
        LogWarning(Format("The server's files could not be asked for: %s", ExceptionMessage(e)));
        return false;
    }
}

std::vector<TAuftragSender::TServerFile> TAuftragHttpSender::ServerFiles()
{
    const QByteArray reply = m_client->Get(BuildCheckUrl());
    if (!TXmlTools::IsStatusOk(reply))
        throw Exception(QStringLiteral("Fehler beim Überprüfen der upgeloadeten Files"));
    pugi::xml_document doc;
    doc.load_buffer(reply.constData(), std::size_t(reply.size()));
    std::vector<TServerFile> result;
    // A reply without "files" gives an empty list. A file without a size gets -1, which no
    // existing local file has, so it passes when only its presence is checked and is sent again
    // when sizes are compared.
    for (pugi::xml_node f = doc.document_element().child("files").first_child(); f; f = f.next_sibling())
        result.push_back({QString::fromUtf8(f.attribute("name").value()), f.attribute("size").as_llong(-1)});
    return result;
}

std::vector<int> TAuftragHttpSender::CheckUploadedFiles(THttpClient &)
{
    if (TApplicationSettings::Instance().UserSettings().Internet().UploadVerification == 0)
        return {};
    try {
        LogInfo(QStringLiteral("Überprüfen der übertragenen Dateien"));
        const std::vector<TServerFile> files = ServerFiles();
        return FilesMissingOnServer([&](const QString &name) { return SizeOn(files, name); });
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // A stop passes through without added context, so that HandleError still recognises it by
        // its type.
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
