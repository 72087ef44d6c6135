#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace pelvaro::test {

// How to start the test lab.
struct LabOptions
{
    int servers = 3;          // HTTP servers with the same services (fallback order 0, 1, ...)
    QList<int> refused;       // servers that start closed (connections refused)
    bool ftp = true;          // also run the FTP server
    bool ftpRefused = false;  // the FTP server starts closed
    QString keysFile;         // keys file the lab's services use (empty: none)
    QString journalFile;      // also write the journal here as JSON lines (empty: none)
    bool tls = false;         // the HTTP servers speak https with a self-signed certificate (caFile())
    QStringList extraArgs;    // further command-line switches (see tests/lab/pelvarolab/main.py)
};

// The test lab as a child process on 127.0.0.1 with free ports. It is driven
// through its stdin (one JSON command a line) and ends when the helper stops it
// or the test process goes away (stdin closes). Every failure throws
// std::runtime_error with the lab's own error output.
class LabProcess
{
public:
    explicit LabProcess(LabOptions options = {});
    ~LabProcess();
    LabProcess(const LabProcess &) = delete;
    LabProcess &operator=(const LabProcess &) = delete;

    void start();   // returns when every server listens
    void stop();
    bool isRunning() const;

    int serverCount() const;
    quint16 httpPort(int server) const;
    QString host(int server) const;      // "127.0.0.1:<port>", the form the system settings hold
    QString baseUrl(int server) const;   // "http://127.0.0.1:<port>" ("https://" with tls)
    QString caFile() const;              // the certificate to trust with tls, else empty
    QString routePath(const QString &route) const;  // path of a service, e.g. "bon" -> "/bon"
    quint16 controlPort() const;
    quint16 ftpPort() const;
    QString ftpUser() const;
    QString ftpPassword() const;
    QString ftpRoot() const;
    // The FTP proxy in front of the FTP server (its own login; see pelvarolab/ftpproxy.py).
    quint16 ftpProxyPort() const;
    QString ftpProxyUser() const;
    QString ftpProxyPassword() const;
    QJsonObject info() const { return m_info; }

    // A control request (see Lab.apply_control): switches, service settings.
    QJsonObject control(const QJsonObject &request);
    // Fault kinds: "none", "refused", "http500", "delay", "notxml", "drop", "wrongkey",
    // "endless" (a reply without length that never ends), "trickle" (a 1 MiB reply, one
    // byte every `seconds`), "hold" (the service acts, its reply waits `seconds` or, when
    // the fault is cleared or the lab stops, never comes; also for the FTP server's uploads),
    // "slow" (set through control(): an upload read at "rate" bytes a second through a small
    // receive buffer, then served as always; also for the FTP server's uploads).
    // times < 0: for every request; seconds: length of a "delay".
    void setFault(int server, const QString &kind, double seconds = 30.0, int times = -1);
    void setFaultAll(const QString &kind, double seconds = 30.0, int times = -1);
    void setFtpFault(const QString &kind, qint64 afterBytes = -1);
    void clearFaults();

    QJsonArray journal(qint64 sinceSeq = 0);
    // The journal entries of one service route ("bon", "version", ...), in order.
    QList<QJsonObject> journalFor(const QString &route);
    void clearJournal();

    static QString labScript();
    static QString python();

private:
    QJsonObject command(const QJsonObject &cmd);
    QByteArray readLine(int timeoutMs);
    [[noreturn]] void fail(const QString &what);

    LabOptions m_options;
    std::unique_ptr<QProcess> m_process;
    QJsonObject m_info;
};

} // namespace pelvaro::test
