#pragma once

// What a transfer wrote that has not left the station yet. A write to a TCP
// socket returns as soon as the kernel holds the bytes; on a slow line a
// whole picture may sit in the socket's send buffer for many seconds. The
// clients count bytes still leaving as activity (they are not silence) and
// show as progress what has left, not what was handed over.
//
// TCurlSockets follows the sockets libcurl opens for one handle (its open and
// close callbacks): a socket that curl closes while bytes still wait in it is
// shut down for writing instead (the peer still gets every byte and then the
// end of the stream) and kept until it is empty, so its bytes can still be
// counted while curl waits for the server's answer. Only sockets curl opens
// through the callback are followed: an FTP data connection in active mode
// (one the server opens, which curl accepts) is not, so there the bytes
// handed over count as moved. Included by the clients' sources only;
// single-threaded, like the handle it serves.

#include <cstdint>
#include <vector>

#include <curl/curl.h>

namespace pelvaro {

// Bytes written to the socket that the peer has not acknowledged yet; 0 when
// the socket cannot tell (no TCP socket, closed).
std::int64_t UnsentBytes(int fd);
// The segments of the socket the peer has confirmed so far, cumulatively or
// selectively: after a lost segment the peer goes on taking (and confirming)
// what follows it while the unacknowledged count stands still until the
// retransmission arrives. 0 when the socket cannot tell.
std::uint64_t DeliveredSegments(int fd);

class TCurlSockets
{
public:
    TCurlSockets() = default;
    ~TCurlSockets();
    TCurlSockets(const TCurlSockets &) = delete;
    TCurlSockets &operator=(const TCurlSockets &) = delete;

    // Sets the handle's socket open and close callbacks to this object. It must
    // outlive every connection made through the handle (the connection keeps
    // the close callback), and be installed again after curl_easy_reset.
    void Install(CURL *handle);

    // The bytes still leaving over every socket of the handle, including the
    // ones curl closed; a socket that curl closed and that is empty now is closed
    // for good.
    std::int64_t Queued();
    // True when the queued bytes changed since the last call (bytes left or were
    // handed over) or the peer confirmed segments (also beyond a lost one):
    // the transfer is not silent. queued, when given, receives the bytes still
    // leaving (Queued of the same look).
    bool Moved(std::int64_t *queued = nullptr);
    // Closes the sockets curl gave up at once (after a failure or a cancel,
    // and when the client ends). One that still holds bytes is reset: they are
    // thrown away instead of leaving beside the next attempt.
    void Drop();
    // Shuts every socket curl still holds for reading and writing, so that
    // nothing curl does with them afterwards waits on the peer (a goodbye it
    // would wait for an answer to fails at once). farewell, when given and
    // only one connection is open (a control connection between commands),
    // is sent on it first, not waited for. The sockets stay curl's to close.
    void Cut(const char *farewell = nullptr);

private:
    static curl_socket_t Open(void *self, curlsocktype purpose, curl_sockaddr *address);
    static int Close(void *self, curl_socket_t fd);

    std::uint64_t Delivered() const;

    std::vector<int> m_open;      // opened for curl, still curl's
    std::vector<int> m_draining;  // closed by curl, their bytes still leaving
    std::int64_t m_last = 0;
    std::uint64_t m_lastDelivered = 0;
};

} // namespace pelvaro
