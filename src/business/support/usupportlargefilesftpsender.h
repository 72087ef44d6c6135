#pragma once

// Attachments of a support request over 1,000,000 bytes go to one of the lab's
// servers by FTP before the request is posted: in a session registered over HTTP
// ("prepareftp" with a session id "S" + time), each under a safe remote name
// "NN_name", and each with a download link ("supportfile") that the request's
// description then carries.

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace pelvaro {

class TSystemSettingsServer;

class TSupportLargeFilesFtpSender
{
public:
    TSupportLargeFilesFtpSender();
    ~TSupportLargeFilesFtpSender();

    void AddFile(const QString &fileName) { m_files << fileName; }
    // Every candidate that is a file of more than 1,000,000 bytes.
    void SelectLargeFiles();
    bool HasLargeFiles() const { return !m_largeFiles.isEmpty(); }
    std::int64_t GetLargeFilesSize() const;
    const QStringList &LargeFiles() const { return m_largeFiles; }
    const QStringList &Links() const { return m_links; }
    QString SessionId() const { return m_sessionId; }

    // Uploads every large file; raises "%s.Execute".
    void Execute();
    // Stops a running Execute from another thread.
    void Cancel();

    // File in transfer and percent; called on the sending thread.
    std::function<void(const QString &file, int percent)> OnProgress;

    // "NN_" + the file's name spelled safely.
    static QString RemoteName(int index, const QString &fileName);
    static constexpr std::int64_t kLargeFileBytes = 1000000;

private:
    QString SessionUrl(const TSystemSettingsServer &server, bool stop) const;
    QString PrepareFtp(const TSystemSettingsServer &server);
    void TerminateSession(const TSystemSettingsServer &server);
    QString Link(const TSystemSettingsServer &server, const QString &remoteName) const;

    QStringList m_files;
    QStringList m_largeFiles;
    QStringList m_links;
    QString m_sessionId;
    QString m_current;
    std::int64_t m_announced = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

} // namespace pelvaro
