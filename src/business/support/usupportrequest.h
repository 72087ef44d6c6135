#pragma once

// One support request as the dialog sends it: large attachments by FTP first
// (when the protocol is FTP), then the form with the fields, the listings and
// logs and the remaining attachments, posted to the lab's support address.
// Success only on a 2xx reply whose status is OK.

#include "usupportlargefilesftpsender.h"
#include "usupportmessagebuilder.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace pelvaro {

class THttpClient;

class TSupportRequest
{
public:
    QString Name;
    QString EMail;
    QString Title;
    QString Description;
    bool SendLogs = true;
    QStringList Attachments;

    // The large-file total at or above which a failed FTP upload is a failed
    // request, and the total that the HTTP protocol refuses.
    static constexpr std::int64_t kLargeTotalLimit = 24000000;

    // Picks the large files (more than 1,000,000 bytes); their total in bytes.
    std::int64_t SelectLargeFiles();
    // Whether the large files go by FTP: the protocol is FTP and "supportfile" is set.
    bool LargeFilesByFtp() const;
    // The protocol is HTTP and the large files reach the limit: nothing may be sent.
    bool RefusedForHttp() const;
    // Uploads the large files (worker thread); keeps the sender for the message.
    void UploadLargeFiles();
    // Forgets the large-file upload (after a failure below the limit everything
    // goes into the post).
    void DropLargeFiles() { m_sender.reset(); }
    // Builds the message and posts it (worker thread); raises on any failure.
    // The listings and the log copy are deleted in every case.
    void BuildAndSend();
    void Cancel();

    // Progress: phase 0 large files (file name, percent), 1 the post (percent).
    std::function<void(int phase, const QString &file, int percent)> OnProgress;

    const TSupportLargeFilesFtpSender *LargeFilesSender() const { return m_sender.get(); }
    std::int64_t LargeFilesSize() const { return m_largeSize; }
    // The support URL with version, dist, znr and "action=post".
    static QString BuildUrl();

private:
    std::unique_ptr<TSupportLargeFilesFtpSender> m_sender;
    std::unique_ptr<TSupportLargeFilesFtpSender> m_picker;
    std::int64_t m_largeSize = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

} // namespace pelvaro
