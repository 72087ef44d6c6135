#pragma once

// The FTP client of the station (libcurl inside, nothing of it in this header).
//
// One client holds one control connection to one server and runs every command
// to its end on the calling thread; only Abort may be called from another
// thread. Transfers are binary. Connect and read time-outs are in milliseconds:
// the read time-out is the longest pause in which the server sends nothing and
// no byte moves (bytes of an upload still leaving the station's socket count
// as moving, over a passive data connection), also while the client waits for
// the server's word on an upload, however long it withholds it after the data
// connection closed (there in whole seconds, rounded up). The deadline bounds each command apart from the time its
// bytes, sent and received, need at the slowest line's rate
// (utransferbudget.h): a large file on a slow line is never cut while it
// moves, a server that reads a trickle is. A command given up closes its
// connections at once, without waiting for the server's goodbye.
// Passwords never appear in messages or status texts.
//
// Proxies: of the classic FTP proxy kinds the client speaks none (0),
// "USER user@site" (1), "SITE site" (2), "OPEN site" (3), "USER user@proxy
// user@site" with "PASS password@proxy password" (4), transparent (5) and an
// HTTP proxy that tunnels FTP (8). The kinds 2 and 3 log in through a dialogue
// with the proxy, on a control connection of the station's own
// (uftpproxysession.h) with the same time-outs and silence rules, cancel, data
// connections and reply limits. Every other kind is refused when it is set.

#include "system/uexception.h"
#include "utransferbudget.h"

#include <QString>

class QFile;
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

// A command or transfer that failed: no connection, login refused, time-out,
// broken transfer, aborted, or a refusal of the server.
class EFtpError : public Exception
{
public:
    enum Kind { Connect, Login, Timeout, Transfer, Protocol, Cancelled, Unsupported };
    EFtpError(QString message, Kind kind, int replyCode = 0)
        : Exception(std::move(message)), m_kind(kind), m_replyCode(replyCode) {}
    QString ClassName() const override { return QStringLiteral("EFtpError"); }
    Kind ErrorKind() const { return m_kind; }
    // The server's last reply code (e.g. 550), 0 when none is known.
    int ReplyCode() const { return m_replyCode; }

private:
    Kind m_kind;
    int m_replyCode;
};

struct TFtpProxy
{
    enum : int { None = 0, UserAtSite = 1, Site = 2, Open = 3, UserPass = 4, Transparent = 5, HttpTunnel = 8 };
    int Type = None;
    QString Host;
    int Port = 0;
    QString UserName;
    QString Password;
};

struct TFtpListEntry
{
    QString Name;
    std::int64_t Size = -1;  // -1 when the listing gives none
    bool Directory = false;
};

class TFtpProxySession;

class TFtpClient
{
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient &) = delete;
    TFtpClient &operator=(const TFtpClient &) = delete;

    QString Host;       // name or address, without port
    int Port = 21;
    QString UserName;
    QString Password;
    bool Passive = true;
    int ConnectTimeout = 5000;  // ms
    int ReadTimeout = 5000;     // ms
    // While a file the server has begun to take is still leaving, only this
    // silence ends it (ms; never less than the read time-out; utransferbudget.h).
    // 0 or below: TTransferBudget::MovingSilence().
    int MovingSilence = 0;
    // ms a command may take, and on top the time each byte that has left the
    // station or come in takes at MinRate; 0 or below: the default
    static constexpr int DefaultDeadline = 120000;
    int Deadline = DefaultDeadline;
    // The slowest rate a line may have, in either direction: bytes a second;
    // 0 or below: the default.
    std::int64_t MinRate = TTransferBudget::DefaultMinRate;

    // Raises EFtpError(Unsupported) for a proxy kind the client cannot speak.
    void SetProxy(const TFtpProxy &proxy);
    static bool IsProxyTypeSupported(int type);

    // Texts about what the client does (never a password); optional.
    std::function<void(const QString &)> OnStatus;
    // Size of a transfer when it begins, then the bytes that have left the
    // station so far (not those only handed to the socket); optional.
    std::function<void(std::int64_t)> OnWorkBegin;
    std::function<void(std::int64_t)> OnWork;

    // Connects and logs in (again, when the connection was lost).
    void Connect();
    // True after a successful command until a failure or Disconnect.
    bool Connected() const { return m_connected; }
    // Sends QUIT (not waited for) and closes the connection; never raises.
    void Disconnect();

    // Stores a local file under the remote name (replacing, never appending).
    void Put(const QString &localFile, const QString &remoteName);
    // RNFR/RNTO on the server.
    void Rename(const QString &from, const QString &to);
    // The detailed listing of the current directory (MLSD, else LIST).
    std::vector<TFtpListEntry> List();

    // Ends a running command from another thread (it raises EFtpError(Cancelled));
    // stays in force until the next command starts.
    void Abort() { m_abort.store(true); }
    // A flag shared with other clients: while it is set every command fails at once
    // and a running one stops (cancels that must reach every request of a run).
    void SetCancelToken(std::shared_ptr<const std::atomic<bool>> token) { m_token = std::move(token); }

    // The URL of a remote name (for messages; no user, no password).
    QString UrlOf(const QString &remoteName) const;

private:
    struct Private;
    enum class Op { Connect, Put, Rename, List, ListPlain };
    QByteArray Run(Op op, const QString &localFile, const QString &remoteName, const QString &target);
    QByteArray RunDialogue(Op op, QFile *source, const QString &remoteName, const QString &target);
    // After a command succeeded: connected, and the work and status reported.
    void Done(Op op, QFile *source, const QString &remoteName, const QString &target);
    bool SpeaksOwnDialogue() const;
    void Status(const QString &text) const;

    std::unique_ptr<Private> d;
    TFtpProxy m_proxy;
    bool m_connected = false;
    std::atomic<bool> m_abort{false};
    std::shared_ptr<const std::atomic<bool>> m_token;
};

} // namespace pelvaro
