#pragma once

// The stacking order of the X display's top-level windows (no window manager
// reparents them), for tests that check one window lies above another.

#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pelvaro::test {

// The top-level windows of the display from the bottom to the top.
inline std::vector<std::uint32_t> StackingOrder()
{
    std::vector<std::uint32_t> order;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return order;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        order.assign(children, children + xcb_query_tree_children_length(tree));
        free(tree);
    }
    xcb_disconnect(c);
    return order;
}

inline ::testing::AssertionResult Above(const QWidget &upper, const QWidget &lower)
{
    const std::vector<std::uint32_t> order = StackingOrder();
    const auto at = [&order](const QWidget &w) {
        return std::find(order.begin(), order.end(), std::uint32_t(w.winId())) - order.begin();
    };
    const auto u = at(upper), l = at(lower);
    if (u >= std::ptrdiff_t(order.size()) || l >= std::ptrdiff_t(order.size()))
        return ::testing::AssertionFailure() << "a window is not on the display";
    if (u < l)
        return ::testing::AssertionFailure() << upper.objectName().toStdString() << " lies below "
                                             << lower.objectName().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace pelvaro::test
