/*
 * Speaks to an X11 window manager through xcb, sending client messages to the root window and
 * reading or writing window properties. The frame question takes two calls in order:
 * x11_ask_frame_before_map sends the request and returns an atom, and x11_frame_answer polls the
 * window for the property of that name. x11_keep_out_of_taskbar stands apart from those two and
 * reports nothing back. No state is kept between calls, and a failed reply turns into a null atom,
 * a null window or an empty result.
 */
#include "taskbar_native.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <xcb/xcb.h>

namespace kalv::platform::native {

namespace {

// Only queues the question; intern_reply collects the answer. The 0 is only_if_exists, so the
// server creates a name it has not met, and a null atom therefore means the request itself failed.
xcb_intern_atom_cookie_t intern_request(xcb_connection_t* connection, const char* name)
{
    return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

xcb_atom_t intern_reply(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    // xcb allocates replies with malloc, so they must be released with free, not delete. The null
    // error argument makes a failure show up only as a null reply.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    return intern_reply(connection, intern_request(connection, name));
}

// A geometry reply also carries the root of the screen the window is on, which stays right on a
// display with several screens.
xcb_window_t root_reply(xcb_connection_t* connection, xcb_get_geometry_cookie_t cookie)
{
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_window_t root_of(xcb_connection_t* connection, xcb_window_t window)
{
    return root_reply(connection, xcb_get_geometry(connection, window));
}

// Whether the window manager names `feature` in its list of supported ones (the atom `list`).
bool supported(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t list, xcb_atom_t feature)
{
    // The length is counted in 32-bit units, so at most 4096 atoms are read.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, list, XCB_ATOM_ATOM, 0, 4096), nullptr),
        &std::free);
    // A property that is not set still gets a reply, but with format 0, so this also covers a root
    // window without the list.
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four: 40 bytes make 10 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, feature) != atoms + count;
}

} // namespace

std::uint32_t x11_ask_frame_before_map(xcb_connection_t* connection, std::uint32_t window)
{
    // Every question is sent before the first answer is awaited: one round trip for all.
    const std::array<xcb_intern_atom_cookie_t, 3> names{
        intern_request(connection, "_NET_REQUEST_FRAME_EXTENTS"),
        intern_request(connection, "_NET_FRAME_EXTENTS"), intern_request(connection, "_NET_SUPPORTED")};
    const xcb_get_geometry_cookie_t geometry = xcb_get_geometry(connection, window);
    // All four replies are collected before any is judged, so an early return leaves none waiting
    // on the connection. The list atom needs no test of its own: if it is null, the property
    // request in supported fails and gives false. That call costs a further round trip, so it
    // comes last in the condition.
    const xcb_atom_t request = intern_reply(connection, names[0]);
    const xcb_atom_t extents = intern_reply(connection, names[1]);
    const xcb_atom_t list = intern_reply(connection, names[2]);
    const xcb_window_t root = root_reply(connection, geometry);
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || root == XCB_WINDOW_NONE
        || !supported(connection, root, list, request))
        return XCB_ATOM_NONE;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // The event reaches the clients that selected either mask on the root, as a window manager
    // does.
    xcb_send_event(connection, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    // xcb buffers requests; without the flush the message could stay in this process while the
    // caller waits for its answer.
    xcb_flush(connection);
    return extents;
}

std::optional<std::array<std::uint32_t, 4>> x11_frame_answer(
    xcb_connection_t* connection, std::uint32_t window, std::uint32_t answer_property)
{
    if (answer_property == XCB_ATOM_NONE)
        return std::nullopt;
    // The window manager answers by setting the property, soon but not at once, and a busy one
    // later. Looked at often, so that the window is not held back longer than the answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    // The body runs before the clock is checked, so the property is read at least once.
    do {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, window, answer_property, XCB_ATOM_CARDINAL, 0, 4), nullptr),
            &std::free);
        // Four 32-bit values make 16 bytes. A property not set yet, or of another shape, counts as
        // no answer so far and is read again until the deadline.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
            std::array<std::uint32_t, 4> frame{};
            std::memcpy(frame.data(), xcb_get_property_value(reply.get()), sizeof frame);
            return frame;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

void x11_keep_out_of_taskbar(xcb_connection_t* connection, std::uint32_t window, bool mapped)
{
    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> skip{
        intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"), intern(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
        return;
    if (!mapped) {
        // Qt merges what is already there with its own states when it maps the window.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32,
            std::uint32_t(skip.size()), skip.data());
        xcb_flush(connection);
        return;
    }
    const xcb_window_t root = root_of(connection, window);
    if (root == XCB_WINDOW_NONE)
        return;
    // One message can carry two states, so both are added by a single request.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = state;
    message.data.data32[0] = 1; // _NET_WM_STATE_ADD
    message.data.data32[1] = skip[0];
    message.data.data32[2] = skip[1];
    message.data.data32[3] = 1; // from a normal application
    xcb_send_event(connection, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace kalv::platform::native
