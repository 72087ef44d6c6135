// What the clients read of a socket to tell movement from silence: the bytes
// the peer has not confirmed and the segments it has confirmed, on a real
// loopback connection.
#include "system/net/usendqueue.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tst_sendqueue {

using namespace pelvaro;

namespace {

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TEST(SendQueue, ThePeersConfirmationsAreCountedAsTheyCome)
{
    Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
    ASSERT_GE(listener.fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    Fd station{::socket(AF_INET, SOCK_STREAM, 0)};
    ASSERT_EQ(::connect(station.fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    Fd lab{::accept(listener.fd, nullptr, nullptr)};
    ASSERT_GE(lab.fd, 0);

    const std::uint64_t before = DeliveredSegments(station.fd);
    const std::vector<char> bytes(48 * 1024, 'x');
    ASSERT_EQ(::send(station.fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    std::vector<char> in(bytes.size());
    std::size_t got = 0;
    while (got < in.size()) {
        const ssize_t n = ::recv(lab.fd, in.data() + got, in.size() - got, 0);
        ASSERT_GT(n, 0);
        got += std::size_t(n);
    }
    // the confirmations arrive at once on loopback; a loaded machine may take a moment
    QElapsedTimer waited;
    waited.start();
    while (UnsentBytes(station.fd) > 0 && waited.elapsed() < 10000)
        QThread::msleep(5);
    EXPECT_EQ(UnsentBytes(station.fd), 0);
    EXPECT_GT(DeliveredSegments(station.fd), before) << "the kernel's count of confirmed segments is read";
    EXPECT_EQ(DeliveredSegments(-1), 0u);
}

} // namespace

} // namespace tst_sendqueue
