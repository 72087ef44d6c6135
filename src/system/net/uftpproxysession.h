#pragma once

// The station's own FTP control connection, for the proxy kinds whose login is
// a dialogue with the proxy before the lab's server is reached:
//   "SITE site" (2): USER proxy user, PASS proxy password, SITE host[:port],
//                    then USER and PASS of the server;
//   "OPEN site" (3): the same with OPEN host[:port].
// With an empty proxy user the proxy login is left out. After the login the
// session speaks plain FTP: binary type, passive (PASV, EPSV over IPv6) or
// active (PORT, EPRT) data connections, STOR, RNFR/RNTO, MLSD/LIST.
//
// Every wait is bounded: the connect time-out for each TCP connect; the read
// time-out as the longest silence of a reply and of a transfer's first bytes;
// once the peer has begun to take a file (or to send a listing), the moving
// silence while bytes of it are still under way (the holes of a line that
// queues, utransferbudget.h); the answer after the whole file has left waits
// the read time-out again. Bytes leaving the data connection, and the
// segments the peer confirms, are no silence. A reply line is at
// most 8 KiB, a reply at most 100 lines, a listing at most 64 MiB. The stop
// check is polled every 20 ms, so a cancel ends any wait. Failures raise
// EFtpError with a short reason (the caller adds the server); passwords never
// appear in a reason or a status text. Included by the FTP client only.

#include "uftpclient.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

namespace pelvaro {

class TFtpProxySession
{
public:
    struct Settings
    {
        TFtpProxy Proxy;      // kind Site or Open
        QString Host;         // the server behind the proxy
        int Port = 21;
        QString UserName;
        QString Password;
        bool Passive = true;
        int ConnectTimeout = 5000;  // ms; 0 or below: 5000
        int ReadTimeout = 5000;     // ms; 0 or below: 5000
        // ms; never less than the read time-out; 0 or below: TTransferBudget::MovingSilence()
        int MovingSilence = 0;
    };

    TFtpProxySession(Settings settings, std::function<bool()> stopped, std::function<void(const QString &)> status);
    ~TFtpProxySession();
    TFtpProxySession(const TFtpProxySession &) = delete;
    TFtpProxySession &operator=(const TFtpProxySession &) = delete;

    // Connects to the proxy and runs the whole login dialogue.
    void Open();
    bool IsOpen() const { return m_control >= 0; }
    // QUIT (not waited for) and close; never raises.
    void Close();

    // Stores the file from its current position; onWork gets the bytes sent so far.
    void Store(QFile &source, const QString &remoteName, const std::function<void(std::int64_t)> &onWork);
    void Rename(const QString &from, const QString &to);
    // The raw text of "MLSD" (machine) or "LIST".
    QByteArray Listing(bool machine);

private:
    struct Reply
    {
        int Code = 0;
        QByteArray Text;  // all lines, joined by "\n"
    };

    int ConnectTo(const QByteArray &host, int port, const char *what);
    // Waits for the events; bytes still leaving the data connection being
    // emptied (m_leaving), and segments the peer confirms on it, restart the
    // time-out: they are no silence. While a transfer moves (m_moving) and
    // bytes of it are still under way, the limit is the moving silence.
    void WaitFor(int fd, short events, int timeoutMs, const char *what);
    int MovingLimit(int timeoutMs) const;
    void SendAll(int fd, const QByteArray &data);
    QByteArray ReadLine();
    Reply ReadReply();
    Reply Command(const QByteArray &line, const QString &shown);
    int OpenData(const QByteArray &command, int *listener);
    int AcceptData(int listener);
    void Expect(const Reply &reply, int klass, const QString &what, int kind);
    void CloseFd(int &fd);
    int Timeout(int ms) const { return ms > 0 ? ms : 5000; }

    Settings m_s;
    std::function<bool()> m_stopped;
    std::function<void(const QString &)> m_status;
    int m_control = -1;
    int m_leaving = -1;  // the data connection of an upload while its bytes leave
    // the peer has begun to take the file (or to send the listing) of the
    // transfer under way
    bool m_moving = false;
    QByteArray m_in;
};

} // namespace pelvaro
