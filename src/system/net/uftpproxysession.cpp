/*
 * Speaks FTP over non-blocking sockets for a server that is reached by a login dialogue with a
 * proxy. Open connects, logs in at the proxy and then at the server, and keeps the control
 * connection in m_control; Store, Rename and Listing send their commands on it through Command,
 * which reads one reply for one line sent. OpenData supplies the data connection of a transfer.
 * Waits on a socket go through WaitFor, which applies the stop check and the time-outs and reads
 * the transfer state kept in m_leaving and m_moving.
 */
#include "uftpproxysession.h"

#include "usendqueue.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelvaro {

namespace {

using Clock = std::chrono::steady_clock;

// ReadLine tests this on finished and on unfinished lines, so a peer that sends no line feed
// cannot fill m_in without bound.
constexpr qsizetype MaxLine = 8 * 1024;
constexpr int MaxReplyLines = 100;
constexpr qsizetype MaxListing = 64 * 1024 * 1024;
constexpr int Slice = 20;  // ms between stop checks

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Shown(const QByteArray &text)
{
    return QString::fromUtf8(text).simplified();
}

// "host" or "host:port" as the proxy is told which server to reach.
QByteArray Target(const QString &host, int port)
{
    // Port 21 and a port of 0 or below give the bare name: "lab" with 21 stays "lab", with 2121 it
    // becomes "lab:2121".
    return (port > 0 && port != 21 ? QStringLiteral("%1:%2").arg(host).arg(port) : host).toUtf8();
}

struct SocketAddress
{
    sockaddr_storage address{};
    socklen_t length = sizeof(sockaddr_storage);
};

} // namespace

TFtpProxySession::TFtpProxySession(Settings settings, std::function<bool()> stopped,
                                   std::function<void(const QString &)> status)
    : m_s(std::move(settings)), m_stopped(std::move(stopped)), m_status(std::move(status))
{
}

TFtpProxySession::~TFtpProxySession()
{
    CloseFd(m_control);
}

// Takes the descriptor by reference and sets it to -1, so a second call does nothing; without that
// a cleanup path could close a number the system has meanwhile given to another file.
void TFtpProxySession::CloseFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void TFtpProxySession::Close()
{
    if (m_control >= 0) {
        // a polite goodbye that nobody waits for
        (void)::send(m_control, "QUIT\r\n", 6, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    CloseFd(m_control);
    // Bytes left over from the old connection would otherwise be read as the first reply of the
    // next one.
    m_in.clear();
}

// With a read time-out of 5000 a MovingSilence of 30000 gives 30000, while one of 2000 gives 5000:
// the larger of the two holds.
int TFtpProxySession::MovingLimit(int timeoutMs) const
{
    const int moving = m_s.MovingSilence > 0 ? m_s.MovingSilence : TTransferBudget::MovingSilence();
    return std::max(timeoutMs, moving);
}

// Polls in slices until fd is ready, looking at the stop check and the upload's send queue in
// between. Readiness may also mean an error, so the caller goes on to its own socket call and
// learns it there. The silence clock starts anew at each call: a time-out measures one wait, not a
// whole transfer.
void TFtpProxySession::WaitFor(int fd, short events, int timeoutMs, const char *what)
{
    auto start = Clock::now();
    std::int64_t leaving = UnsentBytes(m_leaving);
    std::uint64_t delivered = DeliveredSegments(m_leaving);
    for (;;) {
        if (m_stopped && m_stopped())
            throw EFtpError(QStringLiteral("aborted"), EFtpError::Cancelled);
        if (m_leaving >= 0) {
            const std::int64_t now = UnsentBytes(m_leaving);
            const std::uint64_t confirmed = DeliveredSegments(m_leaving);
            // A growing queue restarts the clock as well, but it does not prove that the peer
            // takes anything; m_moving needs a shrinking queue or a new confirmation.
            if (now != leaving || confirmed != delivered) {
                // fewer bytes waiting, or segments confirmed beyond a lost one:
                // the peer takes the file
                if (now < leaving || confirmed > delivered)
                    m_moving = true;
                leaving = now;
                delivered = confirmed;
                start = Clock::now();
            }
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, Slice);
        if (n > 0)
            return;  // readable, writable, or an error that the next call reports
        if (n < 0 && errno != EINTR)
            throw EFtpError(QStringLiteral("%1: %2").arg(QLatin1String(what), ErrnoText(errno)), EFtpError::Transfer);
        // a transfer that moves, with bytes of it still under way: the holes
        // of a line that queues are no silence (the answer after the whole
        // file is the read time-out's)
        const bool moving = m_moving && (m_leaving < 0 || leaving > 0);
        // Example with a read time-out of 5000 and a moving silence of 30000: while m_moving is
        // set and 40000 bytes are still queued, the limit is 30000; once the queue is empty it
        // drops to 5000, counted from the last change.
        const int limit = moving ? MovingLimit(timeoutMs) : timeoutMs;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited >= limit) {
            if (moving)
                throw EFtpError(QStringLiteral("time-out: nothing of the %1 moved for %2 ms")
                                    .arg(m_leaving >= 0 ? QStringLiteral("file") : QStringLiteral("listing"))
                                    .arg(limit),
                                EFtpError::Timeout);
            throw EFtpError(QStringLiteral("time-out: no answer within %1 ms (%2)").arg(timeoutMs).arg(QLatin1String(what)),
                            EFtpError::Timeout);
        }
    }
}

// Resolves the name and tries its addresses in order until one connects; the caller owns the
// descriptor returned. A refused address leaves its reason in last, so the final message gives the
// reason of the last one tried.
int TFtpProxySession::ConnectTo(const QByteArray &host, int port, const char *what)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &found); rc != 0 || !found)
        throw EFtpError(QStringLiteral("cannot resolve %1 %2: %3").arg(QLatin1String(what), QString::fromUtf8(host),
                                                                        QString::fromUtf8(gai_strerror(rc))),
                        EFtpError::Connect);
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> list(found, ::freeaddrinfo);
    QString last = QStringLiteral("no address");
    for (addrinfo *a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last = ErrnoText(errno);
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            last = ErrnoText(errno);
            CloseFd(fd);
            continue;
        }
        // WaitFor raises on a cancel or a time-out, and fd is a plain number without an owner, so
        // it is closed here before the exception goes on.
        try {
            WaitFor(fd, POLLOUT, Timeout(m_s.ConnectTimeout), what);
        } catch (...) {
            CloseFd(fd);
            throw;
        }
        // A failed connect makes the socket writable too, so POLLOUT alone does not prove a
        // connection; SO_ERROR tells the outcome.
        int error = 0;
        socklen_t length = sizeof(error);
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0)
            return fd;
        last = ErrnoText(error);
        CloseFd(fd);
    }
    throw EFtpError(QStringLiteral("cannot connect to %1 %2:%3: %4").arg(QLatin1String(what), QString::fromUtf8(host)).arg(port).arg(last),
                    EFtpError::Connect);
}

// Returns once the kernel has taken the bytes, which is earlier than their leaving the station. A
// short send continues at the offset reached, a full buffer waits for POLLOUT.
void TFtpProxySession::SendAll(int fd, const QByteArray &data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            WaitFor(fd, POLLOUT, Timeout(m_s.ReadTimeout), "sending");
            continue;
        }
        throw EFtpError(QStringLiteral("connection closed while sending: %1").arg(ErrnoText(errno)), EFtpError::Transfer);
    }
}

// Hands out one line from m_in and keeps the rest, because a recv may bring several lines or a
// part of one. If "a", a line end and "b" are buffered, the call returns "a", and "b" waits for
// the bytes that complete it.
QByteArray TFtpProxySession::ReadLine()
{
    for (;;) {
        const qsizetype end = m_in.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_in.left(end);
            m_in.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.size() > MaxLine)
                throw EFtpError(QStringLiteral("reply line too long"), EFtpError::Protocol);
            return line;
        }
        if (m_in.size() > MaxLine)
            throw EFtpError(QStringLiteral("reply line too long"), EFtpError::Protocol);
        WaitFor(m_control, POLLIN, Timeout(m_s.ReadTimeout), "waiting for a reply");
        char buffer[4096];
        const ssize_t n = ::recv(m_control, buffer, sizeof(buffer), 0);
        if (n == 0)
            throw EFtpError(QStringLiteral("connection closed by the server"), EFtpError::Protocol);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            throw EFtpError(QStringLiteral("connection lost: %1").arg(ErrnoText(errno)), EFtpError::Connect);
        }
        m_in.append(buffer, n);
    }
}

// Reads one whole reply. A line such as "230-Welcome" opens a block that lasts until a line with
// the same code followed by a blank or by nothing; lines in between belong to the text, even when
// they begin with another code.
TFtpProxySession::Reply TFtpProxySession::ReadReply()
{
    static const QRegularExpression first(QStringLiteral("^([1-5][0-9][0-9])([ -]|$)"));
    const QByteArray line = ReadLine();
    const auto m = first.match(QString::fromLatin1(line));
    if (!m.hasMatch())
        throw EFtpError(QStringLiteral("not an FTP reply: %1").arg(Shown(line.left(80))), EFtpError::Protocol);
    Reply reply;
    reply.Code = m.captured(1).toInt();
    reply.Text = line;
    if (m.captured(2) == QLatin1String("-")) {
        const QByteArray last = m.captured(1).toLatin1() + ' ';
        for (int lines = 1;; ++lines) {
            if (lines >= MaxReplyLines)
                throw EFtpError(QStringLiteral("reply too long"), EFtpError::Protocol);
            const QByteArray next = ReadLine();
            reply.Text += '\n' + next;
            if (next.startsWith(last) || next == last.trimmed())
                break;
        }
    }
    return reply;
}

TFtpProxySession::Reply TFtpProxySession::Command(const QByteArray &line, const QString &shown)
{
    // A line break in a file name would end this command and start another, after which replies
    // would no longer match commands. The message leaves the line out, since it may hold a
    // password.
    if (line.contains('\r') || line.contains('\n'))
        throw EFtpError(QStringLiteral("a command holds a line break"), EFtpError::Protocol);
    if (m_status)
        m_status(shown);
    SendAll(m_control, line + "\r\n");
    return ReadReply();
}

// klass is the first digit of the code: 226 / 100 gives 2 and passes for class 2, while 550 gives
// 5 and raises with that code attached.
void TFtpProxySession::Expect(const Reply &reply, int klass, const QString &what, int kind)
{
    if (reply.Code / 100 == klass)
        return;
    const QString text = Shown(reply.Text.left(200));
    throw EFtpError(QStringLiteral("%1 (%2)").arg(what, text), EFtpError::Kind(kind), reply.Code);
}

// The steps build on each other: greeting, optional proxy login, target, server login, binary
// type. A failure at one of them closes the connection, so IsOpen after the call means that the
// whole dialogue succeeded.
void TFtpProxySession::Open()
{
    Close();
    const QByteArray proxyHost = m_s.Proxy.Host.toUtf8();
    const int proxyPort = m_s.Proxy.Port > 0 ? m_s.Proxy.Port : 21;
    if (m_status)
        m_status(QStringLiteral("Connecting to FTP proxy %1:%2").arg(m_s.Proxy.Host).arg(proxyPort));
    m_control = ConnectTo(proxyHost, proxyPort, "FTP proxy");
    try {
        Expect(ReadReply(), 2, QStringLiteral("FTP proxy not ready"), EFtpError::Connect);
        if (!m_s.Proxy.UserName.isEmpty()) {
            Reply r = Command("USER " + m_s.Proxy.UserName.toUtf8(), QStringLiteral("USER %1").arg(m_s.Proxy.UserName));
            if (r.Code == 331)
                r = Command("PASS " + m_s.Proxy.Password.toUtf8(), QStringLiteral("PASS ***"));
            Expect(r, 2, QStringLiteral("FTP proxy login refused"), EFtpError::Login);
        }
        const QByteArray verb = m_s.Proxy.Type == TFtpProxy::Open ? "OPEN " : "SITE ";
        const QByteArray target = Target(m_s.Host, m_s.Port);
        const Reply reached = Command(verb + target, QString::fromUtf8(verb + target));
        Expect(reached, 2, QStringLiteral("FTP proxy did not reach %1").arg(QString::fromUtf8(target)), EFtpError::Connect);
        Reply r = Command("USER " + m_s.UserName.toUtf8(), QStringLiteral("USER %1").arg(m_s.UserName));
        if (r.Code == 331)
            r = Command("PASS " + m_s.Password.toUtf8(), QStringLiteral("PASS ***"));
        Expect(r, 2, QStringLiteral("login refused"), EFtpError::Login);
        // A new control connection starts in ASCII type, in which line ends may be changed on the
        // way. Store does not set the type itself and relies on this step.
        Expect(Command("TYPE I", QStringLiteral("TYPE I")), 2, QStringLiteral("binary mode refused"), EFtpError::Protocol);
    } catch (...) {
        Close();
        throw;
    }
}

// Prepares the data connection, sends the transfer command and returns the connected descriptor,
// which the caller owns. In active mode the listening socket goes out through listener as soon as
// it exists, so the caller must close it on success and on failure; in passive mode listener stays
// untouched.
int TFtpProxySession::OpenData(const QByteArray &command, int *listener)
{
    SocketAddress peer;
    SocketAddress local;
    if (::getpeername(m_control, reinterpret_cast<sockaddr *>(&peer.address), &peer.length) != 0
        || ::getsockname(m_control, reinterpret_cast<sockaddr *>(&local.address), &local.length) != 0)
        throw EFtpError(QStringLiteral("connection lost: %1").arg(ErrnoText(errno)), EFtpError::Connect);
    const bool v6 = peer.address.ss_family == AF_INET6;
    int data = -1;
    if (m_s.Passive) {
        // the data connection goes to the address of the control connection,
        // whatever address the reply names
        const Reply r = Command(v6 ? "EPSV" : "PASV", QString::fromLatin1(v6 ? "EPSV" : "PASV"));
        Expect(r, 2, QStringLiteral("passive mode refused"), EFtpError::Protocol);
        int port = -1;
        if (v6) {
            static const QRegularExpression epsv(QStringLiteral("\\(\\|\\|\\|(\\d{1,5})\\|\\)"));
            const auto m = epsv.match(QString::fromLatin1(r.Text));
            if (m.hasMatch())
                port = m.captured(1).toInt();
        } else {
            static const QRegularExpression pasv(QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
            const auto m = pasv.match(QString::fromLatin1(r.Text));
            // The last two numbers are the high and the low byte of the port: 195,80 gives 195 *
            // 256 + 80 = 50000. The first four, the address, are matched but not used.
            if (m.hasMatch() && m.captured(5).toInt() < 256 && m.captured(6).toInt() < 256)
                port = m.captured(5).toInt() * 256 + m.captured(6).toInt();
        }
        if (port <= 0 || port > 65535)
            throw EFtpError(QStringLiteral("unusable passive reply (%1)").arg(Shown(r.Text.left(200))), EFtpError::Protocol, r.Code);
        char host[INET6_ADDRSTRLEN] = {0};
        const void *raw = v6 ? static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(&peer.address)->sin6_addr)
                             : static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(&peer.address)->sin_addr);
        ::inet_ntop(peer.address.ss_family, raw, host, sizeof(host));
        data = ConnectTo(QByteArray(host), port, "data connection");
    } else {
        // listen on the address the control connection leaves from
        int fd = ::socket(local.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw EFtpError(QStringLiteral("cannot open a data port: %1").arg(ErrnoText(errno)), EFtpError::Transfer);
        // Port 0 lets the system choose a free one; local still holds the port of the control
        // connection. The getsockname below then tells which number was chosen, for PORT or EPRT.
        if (v6)
            reinterpret_cast<sockaddr_in6 *>(&local.address)->sin6_port = 0;
        else
            reinterpret_cast<sockaddr_in *>(&local.address)->sin_port = 0;
        SocketAddress bound;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&local.address), local.length) != 0 || ::listen(fd, 1) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound.address), &bound.length) != 0) {
            const int error = errno;
            CloseFd(fd);
            throw EFtpError(QStringLiteral("cannot open a data port: %1").arg(ErrnoText(error)), EFtpError::Transfer);
        }
        *listener = fd;
        QByteArray port;
        if (v6) {
            char host[INET6_ADDRSTRLEN] = {0};
            auto *a = reinterpret_cast<sockaddr_in6 *>(&bound.address);
            ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof(host));
            port = "EPRT |2|" + QByteArray(host) + '|' + QByteArray::number(ntohs(a->sin6_port)) + '|';
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&bound.address);
            const quint32 ip = ntohl(a->sin_addr.s_addr);
            const int p = ntohs(a->sin_port);
            port = "PORT " + QByteArray::number(ip >> 24) + ',' + QByteArray::number((ip >> 16) & 255) + ','
                + QByteArray::number((ip >> 8) & 255) + ',' + QByteArray::number(ip & 255) + ','
                + QByteArray::number(p >> 8) + ',' + QByteArray::number(p & 255);
        }
        Expect(Command(port, QString::fromLatin1(port)), 2, QStringLiteral("active mode refused"), EFtpError::Protocol);
    }
    // The command goes out after the data path is prepared, since in active mode the server needs
    // the port first. Class 1 means that the transfer begins; on another answer a passive
    // connection already made is closed.
    try {
        const Reply r = Command(command, QString::fromUtf8(command));
        Expect(r, 1, QStringLiteral("refused"), EFtpError::Protocol);
    } catch (...) {
        CloseFd(data);
        throw;
    }
    if (data < 0)
        data = AcceptData(*listener);
    return data;
}

int TFtpProxySession::AcceptData(int listener)
{
    WaitFor(listener, POLLIN, Timeout(m_s.ReadTimeout), "waiting for the server's data connection");
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        throw EFtpError(QStringLiteral("data connection failed: %1").arg(ErrnoText(errno)), EFtpError::Transfer);
    return fd;
}

// Streams the file in blocks of 64 KiB. The descriptors and both transfer flags are reset on
// success and on failure, since a stale m_leaving would let a later WaitFor query a closed
// descriptor.
void TFtpProxySession::Store(QFile &source, const QString &remoteName,
                             const std::function<void(std::int64_t)> &onWork)
{
    int listener = -1;
    int data = -1;
    try {
        data = OpenData("STOR " + remoteName.toUtf8(), &listener);
        CloseFd(listener);
        m_moving = false;
        std::int64_t done = 0;
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        for (;;) {
            // SendAll does not enter WaitFor while the socket takes the blocks at once, so the
            // stop check is needed here too.
            if (m_stopped && m_stopped())
                throw EFtpError(QStringLiteral("aborted"), EFtpError::Cancelled);
            const qint64 n = source.read(buffer.data(), buffer.size());
            if (n < 0)
                throw EFtpError(QStringLiteral("cannot read %1: %2").arg(source.fileName(), source.errorString()),
                                EFtpError::Transfer);
            if (n == 0)
                break;
            m_leaving = data;
            SendAll(data, QByteArray::fromRawData(buffer.constData(), qsizetype(n)));
            done += n;
            // With 131072 bytes handed over and 50000 of them still queued, 81072 have left.
            const std::int64_t left = std::max<std::int64_t>(0, done - UnsentBytes(data));
            m_moving = m_moving || left > 0;
            if (onWork)
                onWork(left);
        }
        // the end of the stream follows the last byte; the connection stays
        // open (and counted) until the server confirmed the file
        ::shutdown(data, SHUT_WR);
        const Reply reply = ReadReply();
        m_leaving = -1;
        m_moving = false;
        CloseFd(data);
        Expect(reply, 2, QStringLiteral("upload not confirmed"), EFtpError::Transfer);
        if (onWork)
            onWork(done);
    } catch (...) {
        m_leaving = -1;
        m_moving = false;
        CloseFd(data);
        CloseFd(listener);
        throw;
    }
}

// A class 3 answer to RNFR means that the server waits for RNTO; without it the second command
// would refer to no file.
void TFtpProxySession::Rename(const QString &from, const QString &to)
{
    Expect(Command("RNFR " + from.toUtf8(), QStringLiteral("RNFR %1").arg(from)), 3, QStringLiteral("rename refused"),
           EFtpError::Protocol);
    Expect(Command("RNTO " + to.toUtf8(), QStringLiteral("RNTO %1").arg(to)), 2, QStringLiteral("rename refused"),
           EFtpError::Protocol);
}

// Collects the data connection up to its end and then the closing reply. Both are needed, because
// a transfer that the server broke off can also look like a normal end of the stream.
QByteArray TFtpProxySession::Listing(bool machine)
{
    int listener = -1;
    int data = -1;
    QByteArray received;
    try {
        data = OpenData(machine ? "MLSD" : "LIST", &listener);
        CloseFd(listener);
        m_moving = false;
        char buffer[16 * 1024];
        for (;;) {
            WaitFor(data, POLLIN, Timeout(m_s.ReadTimeout), "reading the listing");
            const ssize_t n = ::recv(data, buffer, sizeof(buffer), 0);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                throw EFtpError(QStringLiteral("listing broken off: %1").arg(ErrnoText(errno)), EFtpError::Transfer);
            }
            if (received.size() + n > MaxListing)
                throw EFtpError(QStringLiteral("listing too large"), EFtpError::Transfer);
            received.append(buffer, n);
            m_moving = true;  // the listing comes: its holes are a line's
        }
        // Cleared before ReadReply: m_leaving is -1 during a listing, so a flag still set would
        // give the reply the longer limit.
        m_moving = false;
        CloseFd(data);
        Expect(ReadReply(), 2, QStringLiteral("listing not confirmed"), EFtpError::Transfer);
    } catch (...) {
        m_moving = false;
        CloseFd(data);
        CloseFd(listener);
        throw;
    }
    return received;
}

} // namespace pelvaro
