/*
 * Times how long a mapped X window takes to show a given colour, by polling one pixel from a
 * separate thread. The constructor starts Run and returns once m_ready is set; Run then waits for
 * the map event, samples until the colour matches, and idles until the destructor stops and joins
 * it. The threads share plain fields guarded by atomic flags: Run writes a time or text first and
 * sets its flag afterwards, and readers check the flag first.
 */
#include "screenprobe.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace pelvaro::test {

// The alpha byte is dropped because samples are built from three colour bytes: 0xff90a4ae is
// compared as 0x90a4ae.
ScreenProbe::ScreenProbe(std::uint32_t window, QPoint point, QRgb colour)
    : m_window(window), m_point(point), m_colour(colour & 0xffffff)
{
    m_thread = std::thread([this] { Run(); });
    // The map must not be missed: watching starts before the caller shows the window.
    while (!m_ready.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScreenProbe::~ScreenProbe()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

double ScreenProbe::MapToPaintMs() const
{
    if (!m_painted.load() || !m_mapped.load())
        return -1;
    return std::chrono::duration<double, std::milli>(m_paintedAt - m_mappedAt).count();
}

QString ScreenProbe::Seen() const
{
    // Run stops appending to m_seen once m_painted is set, so the text can then be read without a
    // lock.
    return m_painted.load() || m_stop.load() ? m_seen : QString();
}

QString ScreenProbe::Error() const
{
    return m_ready.load() ? m_error : QString();
}

void ScreenProbe::Run()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        m_error = QStringLiteral("no connection to the display");
        // Set on failure too, or the constructor would wait forever.
        m_ready.store(true);
        return;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t ck = xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t *e = xcb_request_check(c, ck)) {
        m_error = QStringLiteral("cannot watch the root window");
        std::free(e);
    }
    m_ready.store(true);
    // No 24-bit sample can equal this value, so the first colour is always recorded.
    QRgb last = 0xffffffffu;
    while (!m_stop.load()) {
        if (!m_mapped.load()) {
            while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
                // The mask removes the top bit, which marks events sent by another client.
                if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY
                    && reinterpret_cast<xcb_map_notify_event_t *>(ev)->window == m_window) {
                    m_mappedAt = Clock::now();
                    m_mapped.store(true);
                }
                std::free(ev);
            }
            if (!m_mapped.load()) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                continue;
            }
        }
        if (m_painted.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        xcb_get_image_cookie_t ic = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, std::int16_t(m_point.x()),
                                                  std::int16_t(m_point.y()), 1, 1, ~0u);
        xcb_generic_error_t *err = nullptr;
        xcb_get_image_reply_t *r = xcb_get_image_reply(c, ic, &err);
        const Clock::time_point at = Clock::now();
        if (r && xcb_get_image_data_length(r) >= 3) {
            const std::uint8_t *d = xcb_get_image_data(r);
            // Bytes ae a4 90 give 0x90a4ae.
            const QRgb rgb = (QRgb(d[2]) << 16) | (QRgb(d[1]) << 8) | QRgb(d[0]); // BGRX
            if (rgb != last) {
                m_seen += (m_seen.isEmpty() ? QString() : QStringLiteral(" > "))
                    + QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
                last = rgb;
            }
            if (rgb == m_colour) {
                m_paintedAt = at;
                m_painted.store(true);
            }
        }
        std::free(r);
        std::free(err);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    xcb_disconnect(c);
}

} // namespace pelvaro::test
