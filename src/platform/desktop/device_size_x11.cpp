#include "device_size_native.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace kalv::platform::native {

namespace {

// WM_SIZE_HINTS flags (ICCCM 4.1.2.3).
constexpr std::uint32_t resize_increment_flag = 1U << 6;
constexpr std::uint32_t base_size_flag = 1U << 8;

// A scaled Qt window asks the window manager to size it in steps of its scale (2 pixels at 1.5
// or 2), which would round an odd pixel size away: ask for single pixels.
void drop_size_steps(xcb_connection_t* connection, xcb_window_t window)
{
    constexpr std::uint32_t hint_words = 18;
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, hint_words);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return;
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    std::vector<std::uint32_t> hints(words, words + xcb_get_property_value_length(reply.get()) / 4);
    if ((hints[0] & (resize_increment_flag | base_size_flag)) == 0)
        return;
    hints[0] &= ~(resize_increment_flag | base_size_flag);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
        XCB_ATOM_WM_SIZE_HINTS, 32, std::uint32_t(hints.size()), hints.data());
}

} // namespace

void x11_set_window_size(xcb_connection_t* connection, std::uint32_t window, int width, int height)
{
    drop_size_steps(connection, window);
    const std::array<std::uint32_t, 2> size{std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size.data());
    xcb_flush(connection);
}

} // namespace kalv::platform::native
