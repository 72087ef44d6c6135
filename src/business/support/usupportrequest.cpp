/*
 * Carries a support request from choosing the large attachments to checking the server's reply.
 * SelectLargeFiles comes first, since the two questions about the transfer way answer false until
 * it has run. UploadLargeFiles leaves its sender behind, and BuildAndSend takes the links from it
 * and leaves the uploaded files out of the post. Without a sender all attachments go into the
 * post. One cancel flag is shared by the upload and the HTTP client.
 */
#include "usupportrequest.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"
#include "business/settings/ulabserverurl.h"
#include "business/transfer/uxmltools.h"
#include "system/net/uhttpclient.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>

namespace pelvaro {

std::int64_t TSupportRequest::SelectLargeFiles()
{
    // This sender only measures and is kept apart from m_sender, whose presence tells BuildAndSend
    // that an upload took place.
    m_picker = std::make_unique<TSupportLargeFilesFtpSender>();
    for (const QString &f : Attachments)
        m_picker->AddFile(f);
    m_picker->SelectLargeFiles();
    m_largeSize = m_picker->GetLargeFilesSize();
    if (!m_picker->HasLargeFiles()) {
        LogInfo(QStringLiteral("No large files for uploading"));
        return 0;
    }
    const TApplicationSettings &s = TApplicationSettings::Instance();
    // Whole divisions round down: 24,000,000 bytes are logged as 22 MB.
    LogInfo(Format("Large file size %d MB, Transfer Protocol %s", static_cast<long long>(m_largeSize / 1024 / 1024),
                   s.UserSettings().Internet().Protocol == ipFtp ? QStringLiteral("ipFtp") : QStringLiteral("ipHttp")));
    return m_largeSize;
}

bool TSupportRequest::RefusedForHttp() const
{
    // The limit itself is refused: 24,000,000 bytes are too many, 23,999,999 still pass.
    return m_picker && m_picker->HasLargeFiles()
        && TApplicationSettings::Instance().UserSettings().Internet().Protocol != ipFtp && m_largeSize >= kLargeTotalLimit;
}

bool TSupportRequest::LargeFilesByFtp() const
{
    if (!m_picker || !m_picker->HasLargeFiles())
        return false;
    const TApplicationSettings &s = TApplicationSettings::Instance();
    if (s.UserSettings().Internet().Protocol != ipFtp) {
        LogInfo(QStringLiteral("Skipping upload of large files due to the lack of ftp protocol"));
        return false;
    }
    if (s.SystemSettings().Urls().SupportFile.isEmpty()) {
        LogInfo(QStringLiteral("Skipping upload of large files due undefined supportfile url"));
        return false;
    }
    return true;
}

void TSupportRequest::UploadLargeFiles()
{
    try {
        m_sender = std::make_unique<TSupportLargeFilesFtpSender>();
        for (const QString &f : Attachments)
            m_sender->AddFile(f);
        // The new sender knows nothing of the picker's choice, so it selects again from the same
        // attachments.
        m_sender->SelectLargeFiles();
        m_sender->OnProgress = [this](const QString &file, int percent) {
            if (OnProgress)
                OnProgress(0, file, percent);
        };
        // A Cancel that came before the sender existed could only set the flag, so it is passed on
        // here.
        if (m_cancel->load())
            m_sender->Cancel();
        LogInfo(QStringLiteral("Starting upload of large files"));
        m_sender->Execute();
    } catch (const EAbort &) {
        // A sender left here would make BuildAndSend drop attachments that were not fully
        // uploaded. The abort is rethrown as it is, so the caller can tell it from a failure; the
        // handler must stand before the general one, which would wrap it.
        m_sender.reset();
        throw;
    } catch (const std::exception &e) {
        m_sender.reset();
        throw CreateFmt(QStringLiteral("%s.UploadLargeFiles"), e, QStringLiteral("TSupportRequest"));
    }
}

QString TSupportRequest::BuildUrl()
{
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    const QString host = system.Servers.empty() ? QString() : system.GetFirstServer().Host;
    TApplicationUrlBuilder builder;
    builder.Build(QString(), LabServiceUrl(host, system.Urls().Support),
                  TApplicationUrlBuilder::pbVersion | TApplicationUrlBuilder::pbDist | TApplicationUrlBuilder::pbZnr,
                  {QStringLiteral("action=post")});
    return builder.Url();
}

void TSupportRequest::BuildAndSend()
{
    TSupportMessageBuilder builder;
    struct RemoveLogCopy
    {
        // Declared after the builder and so destroyed before it: the path can still be read, and
        // the copy goes even when Execute or the post throws.
        TSupportMessageBuilder &b;
        ~RemoveLogCopy()
        {
            if (!b.LogCopy().isEmpty())
                QFile::remove(b.LogCopy());
        }
    } removeLogCopy{builder};
    builder.Name = Name;
    builder.EMail = EMail;
    builder.Title = Title.trimmed();
    builder.Description = Description;
    if (m_sender && !m_sender->Links().isEmpty()) {
        builder.Description += QStringLiteral("\r\n\r\nExterne Dateien:\r\n");
        for (const QString &link : m_sender->Links())
            builder.Description += link + QStringLiteral("\r\n");
    }
    builder.SendLogs = SendLogs;
    for (const QString &f : Attachments)
        builder.AddAttachment(f);
    // Must happen before Execute, or the uploaded files would be posted as well as linked.
    if (m_sender)
        builder.RemoveAttachments(m_sender->LargeFiles());
    builder.Execute();

    try {
        auto client = TApplicationSettings::Instance().ConfigureHttp();
        client->SetCancelToken(m_cancel);
        THttpRequest request;
        request.Method = "POST";
        request.Url = BuildUrl();
        request.Form = builder.Form();
        std::int64_t total = 0;
        client->OnWorkBegin = [&total](std::int64_t size) { total = size; };
        client->OnWork = [this, &total](std::int64_t done) {
            // No percentage without a known total, which also avoids a division by zero; 5,000,000
            // of 20,000,000 bytes give 25.
            if (OnProgress && total > 0)
                OnProgress(1, QString(), int(done * 100 / total));
        };
        // the post may be large: the silence limit guards it, and each byte that
        // left buys time, however slow the line
        const THttpResponse response = client->Execute(request);
        // A 2xx code is not enough: the body must report an OK status too.
        if (response.StatusCode < 200 || response.StatusCode > 299 || !TXmlTools::IsStatusOk(response.Body))
            throw Exception(QStringLiteral("Response was failed"));
    } catch (const std::exception &e) {
        throw CreateFmt(QStringLiteral("%s.SendReport"), e, QStringLiteral("TFrmSupportDlg"));
    }
}

void TSupportRequest::Cancel()
{
    // The class never sets the flag back, so a later UploadLargeFiles on this object cancels its
    // sender before starting it.
    m_cancel->store(true);
    if (m_sender)
        m_sender->Cancel();
}

} // namespace pelvaro
