/*
 * Draws an index from a replaceable source, or from Qt's global generator when none is set, and
 * clamps the result into the range.
 */
#include "urandomservice.h"

#include <QRandomGenerator>

#include <mutex>

namespace pelvaro::Services {

namespace {
std::mutex g_mutex;
std::function<int(int)> g_source;
} // namespace

int RandomIndex(int range)
{
    if (range < 1)
        return 0;
    std::function<int(int)> source;
    {
        // Copied under the lock and called outside it, so a source may itself call
        // SetRandomSource.
        std::lock_guard lock(g_mutex);
        source = g_source;
    }
    const int value = source ? source(range) : int(QRandomGenerator::global()->bounded(range));
    // With range 3, a source that answers 7 gives 2 and one that answers -1 gives 0.
    return value < 0 ? 0 : (value >= range ? range - 1 : value);
}

void SetRandomSource(std::function<int(int range)> source)
{
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}

} // namespace pelvaro::Services
