/*
 * Runs one HTTP or HTTPS request per call through libcurl's multi interface, on the calling
 * thread. Execute sets up the handles, drives the transfer in a loop and turns the outcome into a
 * THttpResponse or an EHttpError. Curl's callbacks run inside that loop and leave their counters
 * in an HttpTransfer; the loop combines them with the bytes still queued in the sockets to judge
 * silence, deadline and progress. A reply goes to memory or to a QSaveFile, which is committed
 * after the status has been checked.
 */
#include "uhttpclient.h"

#include "ucurlhandles.h"
#include "usendqueue.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include <curl/curl.h>

namespace pelvaro {

namespace {

using Clock = std::chrono::steady_clock;

using curlhandles::GlobalInit;

// What the callbacks of one transfer share.
struct HttpTransfer
{
    std::int64_t cap = 0;
    // Curl reports a stop by the write callback as a plain write error; this flag and writeFailed
    // tell Execute which of the two reasons it was.
    bool tooLarge = false;
    QByteArray body;
    QSaveFile *file = nullptr;
    bool writeFailed = false;
    std::int64_t received = 0;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    curl_off_t upTotal = 0;
    std::int64_t leftReported = -1;  // the bytes that had left at the last report
    Clock::time_point lastActivity = Clock::now();
    const std::function<void(std::int64_t)> *onWorkBegin = nullptr;
    const std::function<void(std::int64_t)> *onWork = nullptr;
    const std::function<void(std::int64_t, std::int64_t)> *onDownload = nullptr;
    bool uploadBegun = false;
};

// Curl takes a return value other than n as a failure. The cap is tested before anything is
// stored: with a cap of 100 and 90 received, a block of 20 is dropped whole and received stays 90.
size_t HttpWriteCallback(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<HttpTransfer *>(user);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    if (t->received + std::int64_t(n) > t->cap) {
        t->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    t->received += std::int64_t(n);
    if (t->file) {
        if (t->file->write(data, qint64(n)) != qint64(n)) {
            t->writeFailed = true;
            return 0;  // makes curl stop with a write error
        }
    } else {
        t->body.append(data, qsizetype(n));
    }
    return n;
}

// Curl also calls this when nothing has moved, so activity is noted just when a counter differs
// from the last call. onDownload has to run before lastDown is updated below, since it depends on
// the same comparison.
int HttpProgressCallback(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *t = static_cast<HttpTransfer *>(user);
    if (dlnow != t->lastDown && t->onDownload && *t->onDownload)
        (*t->onDownload)(std::int64_t(dlnow), std::int64_t(dltotal));
    if (ultotal > 0 && !t->uploadBegun) {
        t->uploadBegun = true;
        if (t->onWorkBegin && *t->onWorkBegin)
            (*t->onWorkBegin)(std::int64_t(ultotal));
    }
    if (ultotal > 0)
        t->upTotal = ultotal;
    // the upload's progress is reported by the transfer loop: what has left the
    // station, not what curl handed to the kernel
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = Clock::now();
    }
    return 0;
}

// The start of the message of a reply given up for silence (IsSilentReply).
QString SilentReplyMarker()
{
    // Serves both as the start of the text raised in Execute and as the text searched for in
    // IsSilentReply, so a change here keeps the two in step.
    return QStringLiteral("time-out: the reply stopped for");
}

// Whether the request's body is still leaving (handed over to curl or not yet).
bool RequestLeaving(const HttpTransfer &t, std::int64_t queued)
{
    // Example: curl has handed over 80000 of 80000 bytes but 20000 are still queued, so the
    // request is leaving; with an empty queue it has gone.
    return t.upTotal > 0 && (t.lastUp < t.upTotal || queued > 0);
}

// The longest silence a transfer may have: the read time-out, the moving
// silence once the reply's body is coming in or while a request body the
// server has begun to take is still leaving.
std::int64_t HttpSilenceLimit(const HttpTransfer &t, int readTimeout, int movingSilence, std::int64_t queued)
{
    // With a read time-out of 5000 and a moving silence of 30000, a server that has taken nothing
    // yet gets 5000 ms. Once part of the body has left, 30000 hold until the body is gone; then
    // 5000 apply again until bytes of the reply come in.
    const bool moving = t.received > 0 || (t.leftReported > 0 && RequestLeaving(t, queued));
    return moving ? std::max<std::int64_t>(readTimeout, movingSilence) : readTimeout;
}

// The bytes of the request that have left the station: handed over less what
// still waits in the sockets (the headers wait there too, so it never runs
// ahead). Reported when it changed.
void ReportSent(HttpTransfer &t, std::int64_t queued)
{
    // 50000 bytes handed over with 12000 queued give 38000. At the start the queued headers can
    // exceed lastUp, and the max keeps the count at 0.
    const std::int64_t left = std::max<std::int64_t>(0, std::int64_t(t.lastUp) - queued);
    if (left == t.leftReported)
        return;
    t.leftReported = left;
    if (t.onWork && *t.onWork)
        (*t.onWork)(left);
}

// The bytes of the request that have left the station and of the reply that
// have come in: each buys time at the slowest rate.
std::int64_t Moved(const HttpTransfer &t)
{
    return std::max<std::int64_t>(0, t.leftReported) + t.received;
}

int OrDefault(int value, int fallback)
{
    return value > 0 ? value : fallback;
}

std::int64_t OrDefault(std::int64_t value, std::int64_t fallback)
{
    return value > 0 ? value : fallback;
}

QString SizeText(std::int64_t bytes)
{
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MiB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1)
                                : QStringLiteral("%1 bytes").arg(bytes);
}

// An empty method means GET. Execute compares this text by exact case to choose the curl options,
// so a method has to be given in capitals.
QString MethodText(const THttpRequest &r)
{
    return QString::fromLatin1(r.Method.isEmpty() ? QByteArray("GET") : r.Method);
}

} // namespace

THttpClient::THttpClient()
{
    GlobalInit();
}

THttpClient::~THttpClient() = default;

void THttpClient::SetTimeouts(int ms)
{
    ConnectTimeout = OrDefault(ms, DefaultTimeout);
    ReadTimeout = ConnectTimeout;
}

void THttpClient::SetProxy(const THttpProxy &proxy)
{
    m_proxy = proxy;
    m_hasProxy = !proxy.Server.isEmpty();
}

void THttpClient::ClearProxy()
{
    m_proxy = THttpProxy();
    m_hasProxy = false;
}

QString THttpClient::UrlForMessages(const QString &url)
{
    const QUrl u(url);
    if (!u.isValid())
        return url.section('?', 0, 0);
    return u.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Blocks until the request has ended, failed or been cancelled. A status of 400 or more raises
// EHttpError(Protocol) with that status, so a response returned has a lower one.
THttpResponse THttpClient::Execute(const THttpRequest &request)
{
    // A cancel sent before this point is forgotten. The shared token is not reset; it is tested
    // below, before a file is opened or a connection made.
    m_cancel.store(false);
    const QString method = MethodText(request);
    const QString shownUrl = UrlForMessages(request.Url);
    auto fail = [&](const QString &why, EHttpError::Kind kind, int status = 0) -> EHttpError {
        return EHttpError(QStringLiteral("HTTP %1 %2 failed: %3").arg(method, shownUrl, why), kind, status);
    };

    // before the handles: it closes the sockets that curl gave up last
    TCurlSockets sockets;
    curlhandles::Easy easy(curl_easy_init());
    curlhandles::Multi multi(curl_multi_init());
    if (!easy || !multi)
        throw fail(QStringLiteral("cannot create a transfer"), EHttpError::Transfer);

    const int connectTimeout = OrDefault(ConnectTimeout, DefaultTimeout);
    const int readTimeout = OrDefault(ReadTimeout, DefaultTimeout);
    const int movingSilence = OrDefault(MovingSilence, TTransferBudget::MovingSilence());
    TTransferBudget budget;
    budget.DeadlineMs = OrDefault(Deadline, DefaultDeadline);
    budget.MinRate = OrDefault(MinRate, TTransferBudget::DefaultMinRate);

    if (m_token && m_token->load())
        throw fail(QStringLiteral("cancelled"), EHttpError::Cancelled);
    HttpTransfer t;
    t.onWorkBegin = &OnWorkBegin;
    t.onWork = &OnWork;
    t.onDownload = &OnDownload;
    t.cap = request.OutputFile.isEmpty() ? OrDefault(MaxReplyBytes, DefaultMaxReplyBytes)
                                         : OrDefault(MaxDownloadBytes, DefaultMaxDownloadBytes);
    // QSaveFile writes to a temporary file and replaces the target on commit. An exception before
    // that destroys it uncommitted, so an existing target keeps its content.
    std::unique_ptr<QSaveFile> file;
    if (!request.OutputFile.isEmpty()) {
        file = std::make_unique<QSaveFile>(request.OutputFile);
        if (!file->open(QIODevice::WriteOnly))
            throw fail(QStringLiteral("cannot write %1: %2").arg(request.OutputFile, file->errorString()),
                       EHttpError::Transfer);
        t.file = file.get();
    }

    const QByteArray url = request.Url.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL *h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (MaxRedirects > 0) {
        // Redirects stay on the same or a safer scheme: never from https to http.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(MaxRedirects));
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                         url.startsWith("https:") || url.startsWith("HTTPS:") ? "https" : "http,https");
    } else {
        // A redirect is then handed back to the caller as an ordinary response with its 3xx
        // status.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = CaFile.toUtf8();
    if (!CaFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Curl itself ends a connect that takes too long, with CURLE_OPERATION_TIMEDOUT, which the
    // error branch below maps to the Timeout kind.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeout));
    // A declared length above the cap is refused before the first byte.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.cap));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpWriteCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &HttpProgressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Pelvaro");
    sockets.Install(h);

    const QByteArray proxyHost = m_proxy.Server.toUtf8();
    const QByteArray proxyUser = m_proxy.UserName.toUtf8();
    const QByteArray proxyPassword = m_proxy.Password.toUtf8();
    if (m_hasProxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxyHost.constData());
        if (m_proxy.Port > 0)
            curl_easy_setopt(h, CURLOPT_PROXYPORT, long(m_proxy.Port));
        if (!m_proxy.UserName.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
        // With CURLAUTH_ANY curl first has to learn which methods the proxy offers, which can cost
        // an extra round trip; Basic can go out with the first request.
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, m_proxy.BasicAuthentication ? long(CURLAUTH_BASIC) : long(CURLAUTH_ANY));
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy, also none from the environment
    }

    const QByteArray methodBytes = method.toLatin1();
    curlhandles::Mime mime;
    std::vector<QByteArray> keep;  // the texts the form refers to
    // A form takes precedence over Method and Body: curl sends it as a multipart POST.
    if (!request.Form.isEmpty()) {
        mime.reset(curl_mime_init(h));
        for (const THttpFormPart &part : request.Form) {
            curl_mimepart *p = curl_mime_addpart(mime.get());
            curl_mime_name(p, part.Name.constData());
            if (!part.FilePath.isEmpty()) {
                keep.push_back(QFile::encodeName(part.FilePath));
                if (curl_mime_filedata(p, keep.back().constData()) != CURLE_OK)
                    throw fail(QStringLiteral("cannot read %1").arg(part.FilePath), EHttpError::Transfer);
                // Has to follow curl_mime_filedata, which sets the base name of the local file as
                // the part's file name. FileName replaces that name; a null pointer removes it.
                curl_mime_filename(p, part.FileName.isEmpty() ? nullptr : part.FileName.constData());
            } else {
                curl_mime_data(p, part.Value.constData(), size_t(part.Value.size()));
            }
            if (!part.ContentType.isEmpty())
                curl_mime_type(p, part.ContentType.constData());
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    } else if (method == QLatin1String("GET")) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == QLatin1String("HEAD")) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // Curl keeps this pointer and does not copy the bytes; request is held by the caller for
        // the whole call, so the body stays valid. The size is given separately because a body may
        // hold zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
        // Changes just the verb: a PUT is sent like a POST, with the body from above and PUT in
        // the request line.
        if (method != QLatin1String("POST"))
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, methodBytes.constData());
    }

    curlhandles::Slist headers;
    if (!request.ContentType.isEmpty())
        curlhandles::Append(headers, "Content-Type: " + request.ContentType);
    for (const auto &hdr : request.Headers)
        curlhandles::Append(headers, hdr.first + ": " + hdr.second);
    curlhandles::Append(headers, "Expect:");  // no 100-continue round trip
    // Curl refers to the list without copying it, so headers has to live until the transfer is
    // over.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    curl_multi_add_handle(multi.get(), h);
    const Clock::time_point started = Clock::now();
    t.lastActivity = started;
    CURLcode result = CURLE_OK;
    bool done = false;
    bool timedOut = false;
    bool pastDeadline = false;
    std::int64_t silence = 0;  // the limit that ran out
    // One round lets curl work, looks for the end, tests cancel, deadline and silence, and then
    // waits briefly. The end comes first, so a transfer that finished in this round is not turned
    // into a time-out or a cancel.
    while (!done) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (m_cancel.load() || (m_token && m_token->load())) {
            curl_multi_remove_handle(multi.get(), h);
            sockets.Drop();
            throw fail(QStringLiteral("cancelled"), EHttpError::Cancelled);
        }
        // bytes still leaving the station are no silence: a picture that fits in
        // the socket's buffer is handed over at once and then takes its time
        // on a slow line
        std::int64_t unsent = 0;
        if (sockets.Moved(&unsent))
            t.lastActivity = Clock::now();
        // Comes before the two limits, as both read leftReported: the deadline through Moved(t),
        // the silence through HttpSilenceLimit.
        ReportSent(t, unsent);
        // The read time-out: no byte in either direction for that long, once
        // connected (a local connection may report a connect time of 0, so the
        // rule also holds once the connect time-out has passed).
        curl_off_t connectTime = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        if (budget.Exceeded(elapsed.count(), Moved(t))) {
            pastDeadline = true;
            break;
        }
        const bool connected = connectTime > 0 || elapsed.count() >= connectTimeout;
        if (connected) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastActivity);
            // Declared outside the loop because the message after it names the limit that ran out;
            // a fresh calculation there could give another value.
            silence = HttpSilenceLimit(t, readTimeout, movingSilence, unsent);
            if (idle.count() >= silence) {
                timedOut = true;
                break;
            }
        }
        curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
    }
    if (done)
        ReportSent(t, sockets.Queued());
    // Worked out before the handle is removed and the sockets are dropped, while the queue can
    // still be asked for.
    const bool requestGone = t.upTotal <= 0 || (t.lastUp >= t.upTotal && sockets.Queued() == 0);
    curl_multi_remove_handle(multi.get(), h);
    if (!done)
        sockets.Drop();

    // Three cases with three texts: the request was still on its way, the reply stopped in the
    // middle, or no byte of a reply body came. The second carries the marker that IsSilentReply
    // looks for.
    if (timedOut) {
        if (!requestGone)
            throw fail(QStringLiteral("time-out: nothing of the request moved for %1 ms").arg(silence),
                       EHttpError::Timeout);
        if (t.received > 0)
            throw fail(SilentReplyMarker() + QStringLiteral(" %1 ms after %2").arg(silence).arg(SizeText(t.received)),
                       EHttpError::Timeout);
        throw fail(QStringLiteral("time-out: no answer within %1 ms").arg(readTimeout), EHttpError::Timeout);
    }
    // The limit printed depends on the bytes moved so far, so it can be larger than DeadlineMs.
    if (pastDeadline)
        throw fail(QStringLiteral("time-out: the request did not end within %1 ms").arg(budget.LimitMs(Moved(t))),
                   EHttpError::Timeout);
    const QString tooLarge = QStringLiteral("the reply is larger than %1").arg(SizeText(t.cap));
    // Either the callback stopped a reply that grew past the cap, or curl refused the declared
    // length. This has to precede the general error branch, where the first case would appear as a
    // write error.
    if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw fail(tooLarge, EHttpError::TooLarge);
    if (!done)
        throw fail(QStringLiteral("transfer engine error"), EHttpError::Transfer);
    if (result != CURLE_OK) {
        const QString why = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
        EHttpError::Kind kind = EHttpError::Transfer;
        if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY)
            kind = EHttpError::Connect;
        else if (result == CURLE_OPERATION_TIMEDOUT)
            kind = EHttpError::Timeout;
        if (t.writeFailed && file)
            throw fail(QStringLiteral("cannot write %1: %2").arg(request.OutputFile, file->errorString()), kind);
        if (kind == EHttpError::Connect)
            throw fail(QStringLiteral("no connection: %1").arg(why), kind);
        if (kind == EHttpError::Timeout)
            throw fail(QStringLiteral("time-out: %1").arg(why), kind);
        if (result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING
            || result == CURLE_PARTIAL_FILE)
            throw fail(QStringLiteral("the connection broke off: %1").arg(why), kind);
        throw fail(why, kind);
    }

    THttpResponse response;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.StatusCode = int(status);
    char *contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType)
        response.ContentType = contentType;
    response.BodySize = t.received;
    // Comes before the commit: an error page already written to the temporary file must not
    // replace the target.
    if (status >= 400)
        throw fail(QStringLiteral("the server answered %1").arg(status), EHttpError::Protocol, int(status));
    if (file) {
        if (!file->commit())
            throw fail(QStringLiteral("cannot write %1: %2").arg(request.OutputFile, file->errorString()),
                       EHttpError::Transfer);
    } else {
        response.Body = std::move(t.body);
    }
    return response;
}

// Recognises the case by its text in the exception chain and not by its kind, since other
// time-outs share the kind Timeout.
bool THttpClient::IsSilentReply(const std::exception &e)
{
    return ExceptionChainText(e).contains(SilentReplyMarker());
}

QString THttpClient::SilentReplyText()
{
    return QStringLiteral("Der Server hat zu lange keine Daten mehr gesendet; der Download wurde abgebrochen.");
}

QByteArray THttpClient::Get(const QString &url)
{
    THttpRequest r;
    r.Url = url;
    return Execute(r).Body;
}

// The cap is MaxDownloadBytes here and not MaxReplyBytes. The response can be dropped: its body is
// empty, and failures arrive as exceptions.
void THttpClient::GetToFile(const QString &url, const QString &file)
{
    THttpRequest r;
    r.Url = url;
    r.OutputFile = file;
    Execute(r);
}

} // namespace pelvaro
