#include "upluginprojektfilebatch.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

namespace pelvaro {

namespace {

std::atomic<bool> g_enabled{true};

// Calls at most this many at once in the ring.
constexpr unsigned kRingEntries = 128;

// The ring of this thread, set up on first use and kept for the thread's life:
// setting one up and taking it down again costs more than the calls of a
// project it saves. Nothing stays in it between two runs.
class TThreadRing
{
public:
    static TThreadRing &Get()
    {
        thread_local TThreadRing ring;
        return ring;
    }
    io_uring *Ring() { return m_ready ? &m_ring : nullptr; }
    // Removing names came later to the kernel's rings than the other calls.
    bool CanRemove() const { return m_ready && m_remove; }
    // After a failure mid-run the ring may still hold calls that were not
    // taken: it is never entered again (and taken down with the thread).
    void Abandon() { m_ready = false; m_abandoned = true; }

private:
    TThreadRing()
    {
        io_uring_params params{};
        // One thread submits, and it waits for everything it submits.
        params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN;
        m_ready = io_uring_queue_init_params(kRingEntries, &m_ring, &params) == 0;
        if (!m_ready) {
            io_uring_params plain{};
            m_ready = io_uring_queue_init_params(kRingEntries, &m_ring, &plain) == 0;
        }
        if (m_ready && !SupportsCalls()) {
            io_uring_queue_exit(&m_ring);
            m_ready = false;
        }
    }
    ~TThreadRing()
    {
        if (m_ready || m_abandoned)
            io_uring_queue_exit(&m_ring);
    }
    bool SupportsCalls()
    {
        io_uring_probe *probe = io_uring_get_probe_ring(&m_ring);
        if (!probe)
            return false;
        const bool all = io_uring_opcode_supported(probe, IORING_OP_OPENAT)
            && io_uring_opcode_supported(probe, IORING_OP_READ) && io_uring_opcode_supported(probe, IORING_OP_CLOSE)
            && io_uring_opcode_supported(probe, IORING_OP_FSYNC);
        m_remove = io_uring_opcode_supported(probe, IORING_OP_UNLINKAT);
        io_uring_free_probe(probe);
        return all;
    }

    io_uring m_ring{};
    bool m_ready = false;
    bool m_remove = false;
    bool m_abandoned = false;
};

} // namespace

namespace filebatch {

enum class TCall : std::uint8_t { Open, Read, Flush, Remove, Close };

struct TQueued
{
    TCall call;
    int fd; // the folder of an open
    int flags;
    unsigned size;
    const char *name;
    void *buffer;
    int *result;
};

// The call made directly, as the ring would have made it.
static int CallDirectly(const TQueued &q)
{
    int r = 0;
    switch (q.call) {
    case TCall::Open:
        r = ::openat(q.fd, q.name, q.flags);
        break;
    case TCall::Read:
        // A pipe or the like has no start to read from: read as it comes.
        do {
            r = static_cast<int>(::pread(q.fd, q.buffer, q.size, 0));
            if (r < 0 && errno == ESPIPE)
                r = static_cast<int>(::read(q.fd, q.buffer, q.size));
        } while (r < 0 && errno == EINTR);
        break;
    case TCall::Flush:
        do
            r = ::fdatasync(q.fd);
        while (r < 0 && errno == EINTR);
        break;
    case TCall::Remove:
        r = ::unlinkat(q.fd, q.name, 0);
        break;
    case TCall::Close:
        r = ::close(q.fd);
        break;
    }
    return r < 0 ? -errno : r;
}

} // namespace filebatch

using filebatch::TCall;
using filebatch::TQueued;
using filebatch::CallDirectly;

struct TPluginProjektFileBatch::Private
{
    io_uring *ring = nullptr;
    std::vector<TQueued> queued;
};

TPluginProjektFileBatch::TPluginProjektFileBatch()
    : d(std::make_unique<Private>())
{
    if (g_enabled.load(std::memory_order_relaxed))
        d->ring = TThreadRing::Get().Ring();
}

TPluginProjektFileBatch::~TPluginProjektFileBatch()
{
    // Only closes can be left: what was opened or read is of no use now.
    std::vector<TQueued> closes;
    for (const TQueued &q : d->queued)
        if (q.call == TCall::Close)
            closes.push_back(q);
    d->queued = std::move(closes);
    Run();
}

bool TPluginProjektFileBatch::Available() const
{
    return d->ring != nullptr;
}

void TPluginProjektFileBatch::Open(int folder, const char *name, int flags, int *result)
{
    d->queued.push_back({TCall::Open, folder, flags, 0, name, nullptr, result});
}

void TPluginProjektFileBatch::Read(int fd, void *buffer, unsigned size, int *result)
{
    d->queued.push_back({TCall::Read, fd, 0, size, nullptr, buffer, result});
}

void TPluginProjektFileBatch::Flush(int fd, int *result)
{
    d->queued.push_back({TCall::Flush, fd, 0, 0, nullptr, nullptr, result});
}

void TPluginProjektFileBatch::Remove(int folder, const char *name, int *result)
{
    const TQueued call{TCall::Remove, folder, 0, 0, name, nullptr, result};
    if (d->ring && TThreadRing::Get().CanRemove())
        d->queued.push_back(call);
    else
        *result = CallDirectly(call);
}

void TPluginProjektFileBatch::Close(int fd)
{
    d->queued.push_back({TCall::Close, fd, 0, 0, nullptr, nullptr, nullptr});
}

int TPluginProjektFileBatch::Queued() const
{
    return static_cast<int>(d->queued.size());
}

void TPluginProjektFileBatch::SetEnabled(bool enabled)
{
    g_enabled.store(enabled, std::memory_order_relaxed);
}

void TPluginProjektFileBatch::Run()
{
    std::vector<TQueued> &queued = d->queued;
    size_t next = 0;
    io_uring *ring = d->ring;
    while (ring && next < queued.size()) {
        // A round of at most the ring's size, every call independent of the others.
        unsigned prepared = 0;
        while (next + prepared < queued.size()) {
            io_uring_sqe *sqe = io_uring_get_sqe(ring);
            if (!sqe)
                break;
            const TQueued &q = queued[next + prepared];
            switch (q.call) {
            case TCall::Open:
                io_uring_prep_openat(sqe, q.fd, q.name, q.flags, 0);
                break;
            case TCall::Read:
                io_uring_prep_read(sqe, q.fd, q.buffer, q.size, 0);
                break;
            case TCall::Flush:
                io_uring_prep_fsync(sqe, q.fd, IORING_FSYNC_DATASYNC);
                break;
            case TCall::Remove:
                io_uring_prep_unlinkat(sqe, q.fd, q.name, 0);
                break;
            case TCall::Close:
                io_uring_prep_close(sqe, q.fd);
                break;
            }
            io_uring_sqe_set_data64(sqe, next + prepared);
            if (q.result)
                *q.result = -ECANCELED;
            ++prepared;
        }
        if (prepared == 0)
            break;
        // Handed over, all of them, before waiting: the kernel takes what it
        // can and the rest on the next call.
        unsigned submitted = 0;
        while (submitted < prepared) {
            const int r = io_uring_submit_and_wait(ring, prepared - submitted);
            if (r == -EINTR)
                continue;
            if (r <= 0)
                break;
            submitted += static_cast<unsigned>(r);
        }
        unsigned done = 0;
        while (done < submitted) {
            io_uring_cqe *cqe = nullptr;
            const int r = io_uring_wait_cqe(ring, &cqe);
            if (r == -EINTR)
                continue;
            if (r < 0)
                break;
            const TQueued &q = queued[static_cast<size_t>(io_uring_cqe_get_data64(cqe))];
            if (q.result)
                *q.result = cqe->res;
            io_uring_cqe_seen(ring, cqe);
            ++done;
        }
        if (submitted < prepared || done < submitted) {
            // The ring failed this thread: the rest of this run goes one call at
            // a time and later batches do not use it. Calls it took without
            // answering count as cancelled; those it did not take are made here.
            TThreadRing::Get().Abandon();
            d->ring = nullptr;
            ring = nullptr;
            next += done < submitted ? prepared : submitted;
            break;
        }
        next += prepared;
    }
    for (; next < queued.size(); ++next) {
        const int r = CallDirectly(queued[next]);
        if (queued[next].result)
            *queued[next].result = r;
    }
    queued.clear();
}

} // namespace pelvaro
