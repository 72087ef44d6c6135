// The FTP client's own control connection for the proxy kinds with a login
// dialogue, against a scripted proxy that misbehaves: every wait ends with a
// clear error (bounded replies, time-out, cancel), never with a password in it.
#include "system/net/uftpclient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tst_ftpproxysession {

using namespace pelvaro;

namespace {

// Accepts one connection, sends the first reply, then one further reply for
// every line it receives; with the replies used up it stays silent until the
// client goes away.
class ScriptedProxy
{
public:
    // The listener is bound and its port known before the constructor returns, so a test can hand
    // Port() to the client straight away. The thread starts last because Serve() reads the members
    // set up before it.
    explicit ScriptedProxy(std::vector<std::string> replies) : m_replies(std::move(replies))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        // sin_port stays zero from the braces, so the system picks a free port and parallel runs
        // do not collide; getsockname then reads back the one chosen.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        ::listen(m_listener, 1);
        socklen_t length = sizeof(a);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The flag must be set before the join: Wait() sees it within one 20 ms poll, so a proxy whose
    // client never connected or never hung up still ends. The listener is closed only after the
    // thread has stopped using it.
    ~ScriptedProxy()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    int Port() const { return m_port; }
    // Whether the client's connection has been taken.
    bool Accepted() const { return m_accepted; }
    // What the client sent; waits until the client closed the connection.
    std::string Heard()
    {
        // The join is what makes reading m_heard safe, as the string has no lock. It does not set
        // m_stop, so the client must have closed its connection first or this blocks. The
        // destructor then finds nothing left to join.
        if (m_thread.joinable())
            m_thread.join();
        return m_heard;
    }

private:
    // True means readable, which includes a hang-up: recv then returns 0 and Serve() leaves its
    // loop. False means only that the proxy is being destroyed.
    bool Wait(int fd)
    {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }
    void Serve()
    {
        if (!Wait(m_listener))
            return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        m_accepted = true;
        std::size_t next = 0;
        // The greeting goes out unasked, so reply 0 answers no line and reply n answers the
        // client's nth line.
        if (next < m_replies.size())
            (void)::send(fd, m_replies[next].data(), m_replies[next].size(), MSG_NOSIGNAL), ++next;
        std::string line;
        while (Wait(fd)) {
            char c = 0;
            if (::recv(fd, &c, 1, 0) <= 0)
                break;
            line += c;
            // Only a finished line is recorded and answered; bytes without a line feed are dropped
            // when the connection ends.
            if (c != '\n')
                continue;
            m_heard += line;
            line.clear();
            if (next < m_replies.size())
                (void)::send(fd, m_replies[next].data(), m_replies[next].size(), MSG_NOSIGNAL), ++next;
        }
        ::close(fd);
    }

    std::vector<std::string> m_replies;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_accepted{false};
    std::string m_heard;
    std::thread m_thread;
};

// The waits of 30 s are far longer than a scripted answer takes, so a timeout shows up only where
// a case shortens them. Both passwords contain "geheim", which lets one search find either of them
// in an error text.
void Prepare(TFtpClient &client, int proxyPort, int type = TFtpProxy::Site)
{
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = 2121;
    client.UserName = QStringLiteral("12345");
    client.Password = QStringLiteral("geheim-lab");
    client.ConnectTimeout = 30000;
    client.ReadTimeout = 30000;
    TFtpProxy proxy;
    proxy.Type = type;
    proxy.Host = QStringLiteral("127.0.0.1");
    proxy.Port = proxyPort;
    proxy.UserName = QStringLiteral("proxy");
    proxy.Password = QStringLiteral("geheim-proxy");
    client.SetProxy(proxy);
}

TEST(FtpProxyDialogue, EveryMisbehaviourEndsWithAClearError)
{
    // No line feed ever comes, so the client has to give up on length alone.
    const std::string endlessLine(20000, 'x');
    std::string endlessReply = "220-hello\r\n";
    // "220-" opens a multi-line reply that only a line starting with "220 " would close; these 200
    // lines never do.
    for (int i = 0; i < 200; ++i)
        endlessReply += " more\r\n";
    // The place of a reply in the script decides which step fails. In "wrong lab password" the six
    // replies meet greeting, USER, PASS, SITE, USER and PASS, so the 530 refuses the second login,
    // while in "wrong proxy password" it already refuses the first.
    const struct
    {
        const char *name;
        std::vector<std::string> replies;
        EFtpError::Kind kind;
        const char *reason;
        int code;
        int readTimeout = 0; // ms; 0: Prepare's, far longer than any answer takes
    } cases[] = {
        {"silent proxy", {}, EFtpError::Timeout, "no answer within 300 ms", 0, 300},
        {"endless line", {endlessLine}, EFtpError::Protocol, "reply line too long", 0},
        {"endless reply", {endlessReply}, EFtpError::Protocol, "reply too long", 0},
        {"not an FTP reply", {"HTTP/1.1 400 Bad Request\r\n"}, EFtpError::Protocol, "not an FTP reply", 0},
        {"wrong proxy password", {"220 proxy\r\n", "331 pw\r\n", "530 no\r\n"}, EFtpError::Login, "FTP proxy login refused (530 no)", 530},
        {"site unknown", {"220 proxy\r\n", "331 pw\r\n", "230 ok\r\n", "421 cannot reach\r\n"}, EFtpError::Connect,
         "FTP proxy did not reach 127.0.0.1:2121", 421},
        {"wrong lab password",
         {"220 proxy\r\n", "331 pw\r\n", "230 ok\r\n", "220 lab\r\n", "331 pw\r\n", "530 Login incorrect.\r\n"},
         EFtpError::Login, "login refused (530 Login incorrect.)", 530},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy(c.replies);
        TFtpClient client;
        Prepare(client, proxy.Port());
        if (c.readTimeout > 0)
            client.ReadTimeout = c.readTimeout;
        try {
            client.Connect();
            // This records a failure without throwing, so the check after the handler still runs.
            ADD_FAILURE() << "connected";
        } catch (const EFtpError &e) {
            EXPECT_EQ(e.ErrorKind(), c.kind) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
            EXPECT_EQ(e.ReplyCode(), c.code);
            EXPECT_FALSE(e.Message().contains(QLatin1String("geheim")));
        }
        EXPECT_FALSE(client.Connected());
    }
}

TEST(FtpProxyDialogue, TheDialogueOfSiteAndOpen)
{
    for (const int type : {int(TFtpProxy::Site), int(TFtpProxy::Open)}) {
        SCOPED_TRACE(type);
        std::string heard;
        {
            // Seven replies cover the greeting and the six lines from USER proxy to TYPE I. QUIT
            // is the seventh line and gets no answer.
            ScriptedProxy proxy({"220 proxy\r\n", "331 pw\r\n", "230 ok\r\n", "220 lab\r\n", "331 pw\r\n", "230 in\r\n",
                                 "200 binary\r\n"});
            TFtpClient client;
            Prepare(client, proxy.Port(), type);
            client.Connect();
            EXPECT_TRUE(client.Connected());
            // Has to come before Heard(), which waits for the connection to close.
            client.Disconnect();
            heard = proxy.Heard();
        }
        const std::string verb = type == TFtpProxy::Site ? "SITE" : "OPEN";
        EXPECT_EQ(heard, "USER proxy\r\nPASS geheim-proxy\r\n" + verb
                             + " 127.0.0.1:2121\r\nUSER 12345\r\nPASS geheim-lab\r\nTYPE I\r\nQUIT\r\n");
    }
}

TEST(FtpProxyDialogue, ACancelEndsAWaitAtOnce)
{
    ScriptedProxy proxy({});
    TFtpClient client;
    Prepare(client, proxy.Port());
    // Well above the 30 s the canceller may spend waiting for the connection, so a timeout cannot
    // end the call before the cancel does.
    client.ReadTimeout = 60000;
    // The cancel comes while the client waits for the proxy's greeting (a cancel
    // before the call began would not count for it).
    std::thread canceller([&] {
        for (int waited = 0; !proxy.Accepted() && waited < 30000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The proxy can accept before the client's own connect step has returned; the pause lets
        // the client reach its wait for the greeting.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.Abort();
    });
    try {
        client.Connect();
        ADD_FAILURE() << "connected";
    } catch (const EFtpError &e) {
        EXPECT_EQ(e.ErrorKind(), EFtpError::Cancelled) << e.Message().toStdString();
    }
    // The thread uses proxy and client by reference, so it must finish before they go out of
    // scope; destroying a thread still joinable would also terminate the program.
    canceller.join();
}

} // namespace

}  // namespace tst_ftpproxysession
