#include "uftpclient.h"

#include "ucurlhandles.h"
#include "uftpproxysession.h"
#include "usendqueue.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <curl/curl.h>

namespace pelvaro {

namespace {

using Clock = std::chrono::steady_clock;

using curlhandles::Append;
using curlhandles::GlobalInit;
using curlhandles::Slist;

// curl's upper bound for CURLOPT_UPLOAD_BUFFERSIZE.
constexpr long kUploadBufferSize = 2 * 1024 * 1024;

struct Transfer
{
    QByteArray received;
    QFile *source = nullptr;
    bool readFailed = false;
    const std::atomic<bool> *abort = nullptr;
    const std::atomic<bool> *token = nullptr;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    Clock::time_point lastActivity = Clock::now();
    const std::function<void(std::int64_t)> *onWork = nullptr;
    std::int64_t leftReported = -1;
    CURL *handle = nullptr;
    TCurlSockets *sockets = nullptr;
    int connectTimeout = 0;
    int readTimeout = 0;
    int movingSilence = 0;
    std::int64_t sourceSize = -1;  // an upload's size
    TTransferBudget budget;
    Clock::time_point started = Clock::now();
    bool timedOut = false;
    bool pastDeadline = false;
    // The whole file was handed over but not all of it has left: the end of
    // the upload waits (curl then closes the data connection and waits,
    // blocking, for the server's answer: that wait is silence alone).
    bool heldAtEnd = false;
    bool endReleased = false;
    // While held: the bytes that were still queued at the last look, and when.
    std::int64_t heldQueued = -1;
    Clock::time_point heldSeen;

    // How long the transfer loop may wait for the held end: about the time
    // the queued bytes take to leave at the rate they left since the last
    // look (1 ms before a rate is known), never longer than its usual poll. So
    // a file's end follows its last bytes within a few milliseconds on a fast
    // line and costs no more looks than before on a slow one.
    int HeldWaitMs(std::int64_t queued)
    {
        const Clock::time_point now = Clock::now();
        int wait = 1;
        if (heldQueued > queued) {
            const double ms = std::max<double>(
                0.05, std::chrono::duration<double, std::milli>(now - heldSeen).count());
            const double perMs = double(heldQueued - queued) / ms;
            wait = int(std::clamp(double(queued) / perMs, 1.0, 20.0));
        } else if (heldQueued >= 0) {
            wait = 20;  // nothing left since the last look: the line is slow or stalled
        }
        heldQueued = queued;
        heldSeen = now;
        return wait;
    }

    bool Stopped() const { return (abort && abort->load()) || (token && token->load()); }
    // What has left the station and what came in (a listing): each byte buys time.
    std::int64_t Moved() const { return std::max<std::int64_t>(0, leftReported) + std::int64_t(lastDown); }

    // Bytes still leaving (also over a data connection that curl already
    // closed while it waits for the server's "226") are activity; the progress
    // is what has left. True when the transfer has been silent for the read
    // time-out, once connected, or has run past its time (pastDeadline).
    bool Silent()
    {
        const auto now = Clock::now();
        // the sockets are asked (two system calls each) at most every
        // kLookInterval, and always before a silence ends the transfer: curl
        // calls in here many times a millisecond while a small picture goes,
        // and the silences judged are far longer
        bool lookedNow = false;
        if (!looked || now - lastLook >= kLookInterval) {
            Look(now);
            lookedNow = true;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
        if (budget.Exceeded(elapsed, Moved()) && !lookedNow) {
            Look(now);
            lookedNow = true;
        }
        if (budget.Exceeded(elapsed, Moved())) {
            pastDeadline = true;
            return true;
        }
        if (readTimeout <= 0)
            return false;
        curl_off_t connectTime = 0;
        curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
        if (connectTime <= 0 && !(connectTimeout > 0 && elapsed >= connectTimeout))
            return false;
        auto silentFor = [&] {
            silence = SilenceLimit(lastQueued);
            return std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity).count() >= silence;
        };
        if (!silentFor())
            return false;
        if (!lookedNow)
            Look(now);
        return silentFor();
    }

    // Asks the sockets what has left and whether anything moved; reports
    // what has left.
    void Look(Clock::time_point now)
    {
        looked = true;
        lastLook = now;
        if (sockets->Moved(&lastQueued))
            lastActivity = now;
        const std::int64_t left = std::max<std::int64_t>(0, std::int64_t(lastUp) - lastQueued);
        if (left != leftReported) {
            leftReported = left;
            if (onWork && *onWork)
                (*onWork)(left);
        }
    }

    // The read time-out; while a file the server has begun to take is still
    // leaving, the moving silence (the holes of a line that queues).
    std::int64_t SilenceLimit(std::int64_t queued) const
    {
        const bool leaving = sourceSize >= 0 && (std::int64_t(lastUp) < sourceSize || queued > 0);
        return leaving && leftReported > 0 ? std::max(readTimeout, movingSilence) : readTimeout;
    }
    std::int64_t silence = 0;  // the limit of the last look
    static constexpr std::chrono::milliseconds kLookInterval{5};
    bool looked = false;
    Clock::time_point lastLook;
    std::int64_t lastQueued = 0;  // the bytes still leaving at the last look
};

size_t WriteCallback(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    // A listing larger than this is no listing of an order's files.
    if (t->received.size() + qsizetype(n) > 64 * 1024 * 1024)
        return 0;
    t->received.append(data, qsizetype(n));
    return n;
}

// The file's bytes for curl. At its end the upload is held (paused) until
// what was handed over has left the station: only then does curl close the
// data connection and wait for the server's answer.
size_t ReadCallback(char *buffer, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->Stopped())
        return CURL_READFUNC_ABORT;
    const qint64 n = t->source->read(buffer, qint64(size * count));
    if (n < 0) {
        t->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    if (n == 0 && !t->endReleased && t->sockets->Queued() > 0) {
        // the transfer loop goes on once the file's last bytes have left
        t->heldAtEnd = true;
        return CURL_READFUNC_PAUSE;
    }
    if (n > 0)
        t->lastActivity = Clock::now();
    return size_t(n);
}

// Also called about once a second while curl waits, blocking, for the reply
// to an upload after it closed the data connection; curl's own limit on each
// answer of the server (the read time-out in whole seconds) ends that wait at
// its time.
int ProgressCallback(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(user);
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = Clock::now();
    }
    if (t->Stopped())
        return 1;
    if (t->Silent()) {
        t->timedOut = true;
        return 1;
    }
    return 0;
}

// Whether curl waits for one of its sockets (false also when its sockets
// lie beyond what a descriptor set holds: the loop then only looks sooner).
bool WaitsOnASocket(CURLM *multi)
{
    fd_set readable;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    int highest = -1;
    return curl_multi_fdset(multi, &readable, &writable, &failed, &highest) == CURLM_OK && highest >= 0;
}

// Percent-encodes every byte but the unreserved ones, so a name cannot change
// the path or the command it is sent in.
QByteArray EncodeName(const QString &name)
{
    return QUrl::toPercentEncoding(name);
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// One line of a machine listing: "type=file;size=123;modify=...; name".
bool ParseMlsdLine(const QString &line, TFtpListEntry &entry)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    if (space <= 0)
        return false;
    entry = TFtpListEntry();
    entry.Name = line.mid(space + 1);
    const QStringList facts = line.left(space).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &fact : facts) {
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = fact.left(eq).toLower();
        const QString value = fact.mid(eq + 1);
        if (name == QLatin1String("type")) {
            const QString v = value.toLower();
            if (v == QLatin1String("cdir") || v == QLatin1String("pdir"))
                return false;
            entry.Directory = v == QLatin1String("dir");
        } else if (name == QLatin1String("size")) {
            bool ok = false;
            const qlonglong size = value.toLongLong(&ok);
            if (ok && size >= 0)
                entry.Size = size;
        }
    }
    return !entry.Name.isEmpty();
}

// One line of a classic listing, Unix form ("-rw-r--r-- 1 u g 1234 Jan 01 12:00 name")
// or DOS form ("01-01-24  12:00PM  1234 name").
bool ParseListLine(const QString &line, TFtpListEntry &entry)
{
    entry = TFtpListEntry();
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() >= 9 && QStringLiteral("-dlbcps").contains(line.at(0))) {
        entry.Directory = line.at(0) == QLatin1Char('d');
        bool ok = false;
        const qlonglong size = f.at(4).toLongLong(&ok);
        if (ok)
            entry.Size = size;
        // the name is the rest of the line after the eighth field
        qsizetype pos = 0;
        for (int i = 0; i < 8; ++i) {
            while (pos < line.size() && line.at(pos) == QLatin1Char(' '))
                ++pos;
            while (pos < line.size() && line.at(pos) != QLatin1Char(' '))
                ++pos;
        }
        if (pos < line.size())
            ++pos;
        entry.Name = line.mid(pos);
        if (entry.Directory && (entry.Name == QLatin1String(".") || entry.Name == QLatin1String("..")))
            return false;
        return !entry.Name.isEmpty();
    }
    if (f.size() >= 4) {
        if (f.at(2).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
            entry.Directory = true;
        } else {
            bool ok = false;
            const qlonglong size = f.at(2).toLongLong(&ok);
            if (!ok)
                return false;
            entry.Size = size;
        }
        entry.Name = line.section(QLatin1Char(' '), 3, -1, QString::SectionSkipEmpty);
        return !entry.Name.isEmpty();
    }
    return false;
}

std::vector<TFtpListEntry> ParseListing(const QByteArray &text, bool machine)
{
    std::vector<TFtpListEntry> entries;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        TFtpListEntry e;
        if (machine ? ParseMlsdLine(line, e) : ParseListLine(line, e))
            entries.push_back(e);
    }
    return entries;
}

} // namespace

struct TFtpClient::Private
{
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    // the sockets of the handle's connections (closed ones still emptying)
    TCurlSockets sockets;
    std::unique_ptr<TFtpProxySession> session;  // the proxy kinds with a login dialogue

    ~Private() { Close(); }
    void Open()
    {
        if (!multi)
            multi = curl_multi_init();
        if (!easy)
            easy = curl_easy_init();
    }
    // farewell: the connection ended in good order, the server gets a QUIT
    // (never waited for); else a command was given up and nothing more is said.
    void Close(bool farewell = false)
    {
        if (session)
            session->Close();
        session.reset();
        // curl would say goodbye on a connection it still counts as good and
        // wait for the answer: a server that withholds its answers would hold
        // the station that long
        sockets.Cut(farewell ? "QUIT\r\n" : nullptr);
        if (easy && multi)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);  // closes the cached connection
        easy = nullptr;
        multi = nullptr;
        sockets.Drop();
    }
};

TFtpClient::TFtpClient() : d(std::make_unique<Private>())
{
    GlobalInit();
}

TFtpClient::~TFtpClient() = default;

bool TFtpClient::IsProxyTypeSupported(int type)
{
    return type == TFtpProxy::None || type == TFtpProxy::UserAtSite || type == TFtpProxy::Site
        || type == TFtpProxy::Open || type == TFtpProxy::UserPass || type == TFtpProxy::Transparent
        || type == TFtpProxy::HttpTunnel;
}

bool TFtpClient::SpeaksOwnDialogue() const
{
    return (m_proxy.Type == TFtpProxy::Site || m_proxy.Type == TFtpProxy::Open) && !m_proxy.Host.isEmpty();
}

void TFtpClient::SetProxy(const TFtpProxy &proxy)
{
    if (!IsProxyTypeSupported(proxy.Type))
        throw EFtpError(QStringLiteral("FTP proxy type %1 is not supported").arg(proxy.Type), EFtpError::Unsupported);
    if (proxy.Type != m_proxy.Type || proxy.Host != m_proxy.Host || proxy.Port != m_proxy.Port
        || proxy.UserName != m_proxy.UserName || proxy.Password != m_proxy.Password) {
        d->Close();
        m_connected = false;
    }
    m_proxy = proxy;
}

void TFtpClient::Status(const QString &text) const
{
    if (OnStatus)
        OnStatus(text);
}

QString TFtpClient::UrlOf(const QString &remoteName) const
{
    return QStringLiteral("ftp://%1:%2/%3").arg(Host).arg(Port).arg(QString::fromLatin1(EncodeName(remoteName)));
}

void TFtpClient::Connect()
{
    Status(QStringLiteral("Connecting to %1:%2").arg(Host).arg(Port));
    Run(Op::Connect, QString(), QString(), QString());
    Status(QStringLiteral("Connected."));
}

void TFtpClient::Disconnect()
{
    if (d->easy || d->multi)
        Status(QStringLiteral("Disconnecting."));
    d->Close(m_connected);
    m_connected = false;
}

void TFtpClient::Put(const QString &localFile, const QString &remoteName)
{
    Run(Op::Put, localFile, remoteName, QString());
}

void TFtpClient::Rename(const QString &from, const QString &to)
{
    Run(Op::Rename, QString(), from, to);
}

std::vector<TFtpListEntry> TFtpClient::List()
{
    try {
        return ParseListing(Run(Op::List, QString(), QString(), QString()), true);
    } catch (const EFtpError &e) {
        // a server without machine listings answers 500/501/502
        if (e.ErrorKind() != EFtpError::Protocol || e.ReplyCode() < 500)
            throw;
    }
    return ParseListing(Run(Op::ListPlain, QString(), QString(), QString()), false);
}

QByteArray TFtpClient::Run(Op op, const QString &localFile, const QString &remoteName, const QString &target)
{
    m_abort.store(false);
    const QString shown = op == Op::Put ? remoteName : QString();
    auto fail = [&](const QString &why, EFtpError::Kind kind, int code = 0) -> EFtpError {
        m_connected = false;
        d->Close();
        const QString where = QStringLiteral("ftp://%1:%2").arg(Host).arg(Port);
        return EFtpError(shown.isEmpty() ? QStringLiteral("FTP %1: %2").arg(where, why)
                                         : QStringLiteral("FTP %1 (%2): %3").arg(where, shown, why),
                         kind, code);
    };
    if (m_token && m_token->load())
        throw fail(QStringLiteral("cancelled"), EFtpError::Cancelled);
    if (HasLineBreak(remoteName) || HasLineBreak(target))
        throw fail(QStringLiteral("a file name holds a line break"), EFtpError::Protocol);

    std::unique_ptr<QFile> source;
    if (op == Op::Put) {
        source = std::make_unique<QFile>(localFile);
        if (!source->open(QIODevice::ReadOnly))
            throw EFtpError(QStringLiteral("Cannot read %1: %2").arg(localFile, source->errorString()), EFtpError::Transfer);
    }
    if (SpeaksOwnDialogue()) {
        try {
            return RunDialogue(op, source.get(), remoteName, target);
        } catch (const EFtpError &e) {
            throw fail(e.Message(), e.ErrorKind(), e.ReplyCode());
        }
    }

    d->Open();
    if (!d->easy || !d->multi)
        throw fail(QStringLiteral("cannot create a transfer"), EFtpError::Transfer);
    CURL *h = d->easy;
    curl_easy_reset(h);  // keeps the cached connection

    Transfer t;
    t.abort = &m_abort;
    t.token = m_token.get();
    t.source = source.get();
    // The progress is an upload's (what of the file has left).
    t.onWork = op == Op::Put ? &OnWork : nullptr;
    t.handle = h;
    t.sockets = &d->sockets;
    t.connectTimeout = ConnectTimeout;
    t.readTimeout = ReadTimeout;
    t.movingSilence = MovingSilence > 0 ? MovingSilence : TTransferBudget::MovingSilence();
    t.sourceSize = source ? source->size() : -1;
    t.budget.DeadlineMs = Deadline > 0 ? Deadline : DefaultDeadline;
    t.budget.MinRate = MinRate > 0 ? MinRate : TTransferBudget::DefaultMinRate;

    const QByteArray base = QStringLiteral("ftp://%1:%2/").arg(Host).arg(Port).toUtf8();
    const QByteArray url = op == Op::Put ? base + EncodeName(remoteName) : base;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray user = UserName.toUtf8();
    const QByteArray password = Password.toUtf8();
    QByteArray loginUser = user;
    QByteArray loginPassword = password;
    QByteArray connectHost = Host.toUtf8();
    long connectPort = Port;
    if (m_proxy.Type == TFtpProxy::UserAtSite && !m_proxy.Host.isEmpty()) {
        // log in at the proxy as "user@site"; the proxy connects on
        loginUser = user + '@' + Host.toUtf8() + (Port != 21 ? ':' + QByteArray::number(Port) : QByteArray());
        connectHost = m_proxy.Host.toUtf8();
        connectPort = m_proxy.Port > 0 ? m_proxy.Port : 21;
    } else if (m_proxy.Type == TFtpProxy::UserPass && !m_proxy.Host.isEmpty()) {
        // "user@proxy user@site" and "password@proxy password" in one login at the proxy
        loginUser = user + '@' + m_proxy.UserName.toUtf8() + '@' + Host.toUtf8()
            + (Port != 21 ? ':' + QByteArray::number(Port) : QByteArray());
        loginPassword = password + '@' + m_proxy.Password.toUtf8();
        connectHost = m_proxy.Host.toUtf8();
        connectPort = m_proxy.Port > 0 ? m_proxy.Port : 21;
    }
    const QByteArray effectiveUrl = connectHost == Host.toUtf8() && connectPort == Port
        ? url
        : QByteArray("ftp://") + connectHost + ':' + QByteArray::number(connectPort) + '/'
            + (op == Op::Put ? EncodeName(remoteName) : QByteArray());

    curl_easy_setopt(h, CURLOPT_URL, effectiveUrl.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERNAME, loginUser.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, loginPassword.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeout > 0 ? ConnectTimeout : 0));
    // The silence limit is the read time-out, watched here every 20 ms; once
    // an upload's data connection is closed, curl waits for the server's word
    // on its own, blocking (a minute unless told): there its limit on each
    // answer of the server is the read time-out in whole seconds. That wait
    // begins only after the file's last bytes have left (ReadCallback), so it
    // is silence alone.
    if (ReadTimeout > 0)
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((ReadTimeout + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
    if (Passive) {
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr);
    } else {
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    d->sockets.Install(h);

    const QByteArray proxyUrl = QStringLiteral("http://%1:%2").arg(m_proxy.Host).arg(m_proxy.Port > 0 ? m_proxy.Port : 8080).toUtf8();
    const QByteArray proxyUser = m_proxy.UserName.toUtf8();
    const QByteArray proxyPassword = m_proxy.Password.toUtf8();
    if (m_proxy.Type == TFtpProxy::HttpTunnel && !m_proxy.Host.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxyUrl.constData());
        curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!m_proxy.UserName.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");  // none, also none from the environment
    }

    Slist quote;
    switch (op) {
    case Op::Connect:
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        break;
    case Op::Put:
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        // the file goes to curl in curl's largest pieces: a camera picture of
        // some MB takes a few turns of the loop, not one per 64 KiB (what has
        // left the station is counted on the socket, so progress and silence
        // follow the line as before)
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        curl_easy_setopt(h, CURLOPT_APPEND, 0L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadCallback);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        // no size: curl would end the upload with the last byte handed over,
        // not when the read callback says so (see ReadCallback)
        break;
    case Op::Rename:
        Append(quote, "RNFR " + remoteName.toUtf8());
        Append(quote, "RNTO " + target.toUtf8());
        curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        break;
    case Op::List:
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
        break;
    case Op::ListPlain:
        break;
    }

    if (op == Op::Put) {
        Status(QStringLiteral("Storing %1").arg(remoteName));
        if (OnWorkBegin)
            OnWorkBegin(source->size());
    }

    CURLM *multi = d->multi;
    curl_multi_add_handle(multi, h);
    const Clock::time_point started = Clock::now();
    t.started = started;
    t.lastActivity = started;
    d->sockets.Moved();  // what the connection held before this command
    CURLcode result = CURLE_OK;
    bool done = false;
    bool cancelled = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (t.Stopped()) {
            cancelled = true;
            break;
        }
        if (t.Silent()) {
            t.timedOut = true;
            break;
        }
        int wait = 20;
        if (t.heldAtEnd) {
            const std::int64_t queued = d->sockets.Queued();
            if (queued == 0) {
                t.heldAtEnd = false;
                t.endReleased = true;
                curl_easy_pause(h, CURLPAUSE_CONT);
                continue;
            }
            wait = t.HeldWaitMs(queued);
        } else if (!WaitsOnASocket(multi)) {
            // curl has a step to take that no socket announces (after the
            // passive reply it opens the data connection only at its next
            // call) and names no time for it: a whole poll lost for each file
            wait = 1;
        }
        curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    }
    curl_multi_remove_handle(multi, h);
    long reply = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply);

    const bool dataGone = op != Op::Put || (source && t.lastUp >= source->size() && d->sockets.Queued() == 0);
    // curl's own limit on the server's answer after the whole file (see above)
    if (done && result == CURLE_OPERATION_TIMEDOUT && op == Op::Put && source->atEnd())
        t.timedOut = true;
    if (cancelled || (t.Stopped() && result != CURLE_OK))
        throw fail(QStringLiteral("aborted"), EFtpError::Cancelled, int(reply));
    if (t.timedOut && t.pastDeadline)
        throw fail(QStringLiteral("time-out: the command did not end within %1 ms").arg(t.budget.LimitMs(t.Moved())),
                   EFtpError::Timeout, int(reply));
    if (t.timedOut)
        throw fail(dataGone ? QStringLiteral("time-out: no answer within %1 ms").arg(ReadTimeout)
                            : QStringLiteral("time-out: nothing of the file moved for %1 ms")
                                  .arg(t.silence > 0 ? t.silence : ReadTimeout),
                   EFtpError::Timeout, int(reply));
    if (!done)
        throw fail(QStringLiteral("transfer engine error"), EFtpError::Transfer);
    if (t.readFailed)
        throw fail(QStringLiteral("cannot read %1: %2").arg(localFile, source->errorString()), EFtpError::Transfer);
    if (result != CURLE_OK) {
        const QString why = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
        EFtpError::Kind kind = EFtpError::Transfer;
        switch (result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_FTP_WEIRD_SERVER_REPLY:
            kind = EFtpError::Connect;
            break;
        case CURLE_LOGIN_DENIED:
            kind = EFtpError::Login;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            kind = EFtpError::Timeout;
            break;
        case CURLE_QUOTE_ERROR:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_UPLOAD_FAILED:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_FTP_PORT_FAILED:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_WEIRD_PASV_REPLY:
            kind = EFtpError::Protocol;
            break;
        default:
            break;
        }
        if (kind == EFtpError::Login && (m_proxy.Type == TFtpProxy::UserAtSite || m_proxy.Type == TFtpProxy::UserPass)
            && !m_proxy.Host.isEmpty())
            throw fail(QStringLiteral("login through the FTP proxy refused (%1)").arg(why), kind, int(reply));
        switch (kind) {
        case EFtpError::Login:
            throw fail(QStringLiteral("login refused: %1").arg(why), kind, int(reply));
        case EFtpError::Timeout:
            throw fail(QStringLiteral("time-out: %1").arg(why), kind, int(reply));
        case EFtpError::Connect:
            throw fail(QStringLiteral("no connection: %1").arg(why), kind, int(reply));
        default:
            break;
        }
        if (result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_PARTIAL_FILE
            || result == CURLE_GOT_NOTHING)
            throw fail(QStringLiteral("the connection broke off: %1").arg(why), kind, int(reply));
        throw fail(why, kind, int(reply));
    }
    d->sockets.Drop();  // the server confirmed: nothing of this command is still leaving
    Done(op, source.get(), remoteName, target);
    return t.received;
}

void TFtpClient::Done(Op op, QFile *source, const QString &remoteName, const QString &target)
{
    m_connected = true;
    if (op == Op::Put) {
        if (OnWork)
            OnWork(source->size());
        Status(QStringLiteral("Stored %1").arg(remoteName));
    } else if (op == Op::Rename) {
        Status(QStringLiteral("Renamed %1 to %2").arg(remoteName, target));
    }
}

QByteArray TFtpClient::RunDialogue(Op op, QFile *source, const QString &remoteName, const QString &target)
{
    if (!d->session || !d->session->IsOpen()) {
        TFtpProxySession::Settings s;
        s.Proxy = m_proxy;
        s.Host = Host;
        s.Port = Port;
        s.UserName = UserName;
        s.Password = Password;
        s.Passive = Passive;
        s.ConnectTimeout = ConnectTimeout;
        s.ReadTimeout = ReadTimeout;
        s.MovingSilence = MovingSilence;
        d->session = std::make_unique<TFtpProxySession>(
            s, [this] { return m_abort.load() || (m_token && m_token->load()); },
            [this](const QString &text) { Status(text); });
        d->session->Open();
    }
    QByteArray received;
    switch (op) {
    case Op::Connect:
        break;
    case Op::Put:
        Status(QStringLiteral("Storing %1").arg(remoteName));
        if (OnWorkBegin)
            OnWorkBegin(source->size());
        d->session->Store(*source, remoteName, OnWork);
        break;
    case Op::Rename:
        d->session->Rename(remoteName, target);
        break;
    case Op::List:
        received = d->session->Listing(true);
        break;
    case Op::ListPlain:
        received = d->session->Listing(false);
        break;
    }
    Done(op, source, remoteName, target);
    return received;
}

} // namespace pelvaro
