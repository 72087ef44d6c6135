#pragma once

// How long one request of the clients may take. A request is never ended for
// its duration while its bytes keep moving, in either direction: each byte
// that has left the station and each byte that has come in buys the time it
// takes at the slowest rate a line may have (MinRate, far below any shop's
// line); beyond that the request has its deadline (connecting, the server's
// answer). So a large picture or a large download on a slow line goes through
// however long it takes, silence ends a request after the read time-out, and
// a server that reads or sends a trickle, or answers without end, is still
// ended within the deadline plus the request's bytes at MinRate.

#include <atomic>
#include <cstdint>

namespace pelvaro {

struct TTransferBudget
{
    // 1 KiB a second (8 kbit/s): an eighth of an ISDN line.
    static constexpr std::int64_t DefaultMinRate = 1024;

    // The silence that ends a transfer that moves (the body of a reply coming
    // in, a request body or file the server has begun to take), in ms. A line
    // that queues seconds (a mobile or over-buffered uplink) leaves holes of
    // 20 s and more while TCP's retransmission back-off recovers a lost
    // segment (its time-out doubles from about the queue's depth), and the
    // transfer goes on after them; a server silent for good still ends it
    // within a minute. Waiting for an answer, and for the first byte, is the
    // read time-out's.
    static constexpr int DefaultMovingSilence = 45000;
    // The moving silence of every client that sets none of its own; 0 or
    // below: the default. Process-wide, for tests that cannot wait the real
    // figure.
    static void SetMovingSilence(int ms) { MovingSilenceSetting().store(ms > 0 ? ms : 0); }
    static int MovingSilence()
    {
        const int ms = MovingSilenceSetting().load();
        return ms > 0 ? ms : DefaultMovingSilence;
    }

    std::int64_t DeadlineMs = 0;
    std::int64_t MinRate = DefaultMinRate;  // bytes a second, above 0

    // The time the request may have taken once movedBytes of it (sent and
    // received) have moved.
    std::int64_t LimitMs(std::int64_t movedBytes) const
    {
        const std::int64_t rate = MinRate > 0 ? MinRate : DefaultMinRate;
        return DeadlineMs + (movedBytes > 0 ? movedBytes : 0) * 1000 / rate;
    }
    bool Exceeded(std::int64_t elapsedMs, std::int64_t movedBytes) const
    {
        return elapsedMs >= LimitMs(movedBytes);
    }

private:
    static std::atomic<int> &MovingSilenceSetting()
    {
        static std::atomic<int> ms{0};
        return ms;
    }
};

} // namespace pelvaro
