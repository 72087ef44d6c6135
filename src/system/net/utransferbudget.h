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

#include <cstdint>

namespace pelvaro {

struct TTransferBudget
{
    // 1 KiB a second (8 kbit/s): an eighth of an ISDN line.
    static constexpr std::int64_t DefaultMinRate = 1024;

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
};

} // namespace pelvaro
