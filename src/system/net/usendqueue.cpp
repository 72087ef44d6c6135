#include "usendqueue.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelvaro {

std::int64_t UnsentBytes(int fd)
{
    if (fd < 0)
        return 0;
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return queued;
}

std::uint64_t DeliveredSegments(int fd)
{
    if (fd < 0)
        return 0;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    // older kernels fill less of the structure: without the delivered count the
    // cumulative acknowledgements alone are known (SIOCOUTQ)
    if (length < socklen_t(offsetof(tcp_info, tcpi_delivered) + sizeof info.tcpi_delivered))
        return 0;
    return info.tcpi_delivered;
}

TCurlSockets::~TCurlSockets()
{
    Drop();
}

void TCurlSockets::Install(CURL *handle)
{
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &TCurlSockets::Open);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &TCurlSockets::Close);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
}

curl_socket_t TCurlSockets::Open(void *self, curlsocktype, curl_sockaddr *address)
{
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd >= 0)
        static_cast<TCurlSockets *>(self)->m_open.push_back(fd);
    return fd >= 0 ? curl_socket_t(fd) : CURL_SOCKET_BAD;
}

int TCurlSockets::Close(void *self, curl_socket_t fd)
{
    auto *s = static_cast<TCurlSockets *>(self);
    const auto open = std::find(s->m_open.begin(), s->m_open.end(), int(fd));
    if (open != s->m_open.end()) {
        s->m_open.erase(open);
        // the bytes keep leaving after the end of the stream; the socket stays
        // countable until they are gone
        if (UnsentBytes(fd) > 0 && ::shutdown(fd, SHUT_WR) == 0) {
            s->m_draining.push_back(fd);
            return 0;
        }
    }
    return ::close(fd);
}

std::int64_t TCurlSockets::Queued()
{
    std::int64_t sum = 0;
    for (int fd : m_open)
        sum += UnsentBytes(fd);
    for (auto it = m_draining.begin(); it != m_draining.end();) {
        const std::int64_t n = UnsentBytes(*it);
        if (n <= 0) {
            ::close(*it);
            it = m_draining.erase(it);
        } else {
            sum += n;
            ++it;
        }
    }
    return sum;
}

std::uint64_t TCurlSockets::Delivered() const
{
    std::uint64_t sum = 0;
    for (int fd : m_open)
        sum += DeliveredSegments(fd);
    for (int fd : m_draining)
        sum += DeliveredSegments(fd);
    return sum;
}

bool TCurlSockets::Moved(std::int64_t *queued)
{
    const std::int64_t now = Queued();
    const std::uint64_t delivered = Delivered();
    // a socket that opened or closed changes the sum as well: that is movement too
    const bool moved = now != m_last || delivered != m_lastDelivered;
    m_last = now;
    m_lastDelivered = delivered;
    if (queued)
        *queued = now;
    return moved;
}

void TCurlSockets::Cut(const char *farewell)
{
    if (farewell && m_open.size() == 1)
        (void)::send(m_open.front(), farewell, std::strlen(farewell), MSG_NOSIGNAL | MSG_DONTWAIT);
    for (int fd : m_open)
        ::shutdown(fd, SHUT_RDWR);
}

void TCurlSockets::Drop()
{
    for (int fd : m_draining) {
        // a connection given up is gone before anything else happens: its
        // bytes still waiting are thrown away (the peer sees a reset), they do
        // not keep leaving beside the next attempt
        if (UnsentBytes(fd) > 0) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(fd);
    }
    m_draining.clear();
    m_last = 0;
    m_lastDelivered = Delivered();
}

} // namespace pelvaro
