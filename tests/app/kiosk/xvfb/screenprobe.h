#pragma once

// A pixel probe on the X display, on a connection and a thread of its own, so
// it sees what is on the screen even while the program under test is busy.
// It waits for a window to be mapped and then samples one of its pixels until
// that pixel shows the expected colour.

#include <QPoint>
#include <QRgb>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace pelvaro::test {

class ScreenProbe
{
public:
    using Clock = std::chrono::steady_clock;

    // Starts watching: window is the X window id (QWidget::winId before show),
    // point is in the window, colour the painted colour expected there.
    ScreenProbe(std::uint32_t window, QPoint point, QRgb colour);
    ~ScreenProbe();

    bool Mapped() const { return m_mapped.load(); }
    bool Painted() const { return m_painted.load(); }
    Clock::time_point MappedAt() const { return m_mappedAt; }
    Clock::time_point PaintedAt() const { return m_paintedAt; }
    // Milliseconds from the map to the expected colour; -1 when not seen.
    double MapToPaintMs() const;
    // The colours seen at the point, in order ("#000000 > #90a4ae").
    QString Seen() const;
    QString Error() const;

private:
    void Run();

    std::uint32_t m_window;
    QPoint m_point;
    QRgb m_colour;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_mapped{false};
    std::atomic<bool> m_painted{false};
    Clock::time_point m_mappedAt;
    Clock::time_point m_paintedAt;
    QString m_seen;
    QString m_error;
    std::thread m_thread;
};

} // namespace pelvaro::test
