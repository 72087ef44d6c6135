#pragma once

// The HTTP client of the station (libcurl inside, nothing of it in this header).
//
// One client serves one caller at a time; every request runs to its end on the
// calling thread. Connect and read time-outs are in milliseconds: the read
// time-out is the longest pause in which no byte moves (bytes of the request
// still leaving the station's socket count as moving: on a slow line a whole
// file may wait there after it was handed over); the deadline bounds the
// request apart from the time its bytes, sent and received, need at the
// slowest line's rate (utransferbudget.h), so a large upload or download on a
// slow line is never cut while it moves and a server trickling bytes cannot
// hold it for ever. Replies
// kept in memory and downloads written to a file have size caps. https is checked against
// the system's certificate store; only http and https are spoken, redirects are
// followed only when MaxRedirects allows it, and never from https to http.
// Without a proxy the environment's proxy variables are ignored.
// Proxy passwords never appear in messages.

#include "system/uexception.h"
#include "utransferbudget.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace pelvaro {

struct THttpProxy
{
    QString Server;
    int Port = 0;
    QString UserName;
    QString Password;
    bool BasicAuthentication = false;
};

// A request that did not end with a reply of status 1xx-3xx: no connection,
// time-out, broken transfer, cancelled, or an error answer of the server.
class EHttpError : public Exception
{
public:
    // TooLarge: the reply or download passed its cap.
    enum Kind { Connect, Timeout, Transfer, Protocol, Cancelled, TooLarge };
    EHttpError(QString message, Kind kind, int statusCode = 0)
        : Exception(std::move(message)), m_kind(kind), m_statusCode(statusCode) {}
    QString ClassName() const override { return QStringLiteral("EHttpError"); }
    Kind ErrorKind() const { return m_kind; }
    // The server's status for Protocol errors (e.g. 500), else 0.
    int StatusCode() const { return m_statusCode; }

private:
    Kind m_kind;
    int m_statusCode;
};

// One part of a multipart form: a field (Value) or a file streamed from
// FilePath, sent under FileName with its content type.
struct THttpFormPart
{
    QByteArray Name;
    QByteArray Value;
    QString FilePath;
    QByteArray FileName;
    QByteArray ContentType;
};

struct THttpRequest
{
    QByteArray Method = "GET";
    QString Url;                                    // already encoded
    QByteArray Body;                                // sent when not empty (or for POST/PUT)
    QByteArray ContentType;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QString OutputFile;  // when set the body goes there (temporary name, renamed on success)
    // When not empty: a multipart/form-data POST, files streamed from disk (Body is not sent).
    QList<THttpFormPart> Form;
};

struct THttpResponse
{
    int StatusCode = 0;
    QByteArray Body;     // empty when written to OutputFile
    QByteArray ContentType;
    std::int64_t BodySize = 0;
};

class THttpClient
{
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    static constexpr int DefaultTimeout = 5000;                                  // ms
    static constexpr int DefaultDeadline = 120000;                               // ms
    static constexpr std::int64_t DefaultMaxReplyBytes = 16 * 1024 * 1024;       // in memory
    static constexpr std::int64_t DefaultMaxDownloadBytes = 1024LL * 1024 * 1024;  // to a file

    // 0 or below means the default (a time-out is never switched off).
    int ConnectTimeout = DefaultTimeout;  // ms
    int ReadTimeout = DefaultTimeout;     // ms
    // A transfer that moves - a reply whose body has begun to come in, a
    // request body the server has begun to take - is given up only after this
    // silence (ms; never less than the read time-out; utransferbudget.h).
    // Waiting for the answer after the whole request has left, and for the
    // first byte of a reply, is the read time-out's. 0 or below:
    // TTransferBudget::MovingSilence().
    int MovingSilence = 0;
    // ms, the whole request from start to the last byte, and on top the time
    // each byte that has left the station or come in takes at MinRate
    int Deadline = DefaultDeadline;
    // The slowest rate a line may have, in either direction: bytes a second;
    // 0 or below: the default.
    std::int64_t MinRate = TTransferBudget::DefaultMinRate;
    // Caps on the reply body; 0 or below means the default.
    std::int64_t MaxReplyBytes = DefaultMaxReplyBytes;
    std::int64_t MaxDownloadBytes = DefaultMaxDownloadBytes;

    // Sets connect and read time-out from one configured value (0 or below: the default).
    void SetTimeouts(int ms);
    // Certificates to trust instead of the system's store (PEM file); empty: the store.
    QString CaFile;

    void SetProxy(const THttpProxy &proxy);
    void ClearProxy();
    bool HasProxy() const { return m_hasProxy; }
    const THttpProxy &Proxy() const { return m_proxy; }

    // Runs one request. Raises EHttpError on every failure, status >= 400 included.
    THttpResponse Execute(const THttpRequest &request);
    // GET; the reply body.
    QByteArray Get(const QString &url);
    // GET into a file (written through a temporary name in its folder).
    void GetToFile(const QString &url, const QString &file);

    // Ends a running request from another thread; it raises EHttpError(Cancelled).
    void Cancel() { m_cancel.store(true); }
    // A flag shared with other clients: while it is set every request fails at once
    // and a running one stops (cancels that must reach every request of a run).
    void SetCancelToken(std::shared_ptr<const std::atomic<bool>> token) { m_token = std::move(token); }

    // Upload progress of a request with a body: its size when it begins, then the
    // bytes that have left the station so far (handed over and no longer waiting
    // in the socket). Called on the requesting thread; optional.
    std::function<void(std::int64_t)> OnWorkBegin;
    std::function<void(std::int64_t)> OnWork;
    // Download progress: bytes received so far and the announced total (0 when
    // unknown). Called on the requesting thread; optional.
    std::function<void(std::int64_t received, std::int64_t total)> OnDownload;
    // Redirects followed per request; 0 follows none.
    int MaxRedirects = 0;

    // The URL without query and user info, for messages and logs.
    static QString UrlForMessages(const QString &url);
    // Whether the failure, or one in its chain, is a reply given up because
    // the line stayed silent after its body had begun.
    static bool IsSilentReply(const std::exception &e);
    // What the dealer reads about such a download; the caller adds what is kept.
    static QString SilentReplyText();

private:
    THttpProxy m_proxy;
    bool m_hasProxy = false;
    std::atomic<bool> m_cancel{false};
    std::shared_ptr<const std::atomic<bool>> m_token;
};

} // namespace pelvaro
