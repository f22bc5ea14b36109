#pragma once
// The window-system calls behind keep_out_of_taskbar, free of Qt so each can be built and
// checked on its own.

#include <array>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace kalv::platform::native {

// EWMH: adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER. A mapped window is asked
// for through the window manager; an unmapped one gets the property it will be mapped with.
void x11_keep_out_of_taskbar(xcb_connection_t* connection, std::uint32_t window, bool mapped);

// EWMH: asks the window manager for the frame it will put around the still unmapped `window`
// (_NET_REQUEST_FRAME_EXTENTS). Returns the property its answer comes in, or 0 when the window
// manager answers no such question.
std::uint32_t x11_ask_frame_before_map(xcb_connection_t* connection, std::uint32_t window);
// Waits a moment for that answer: left, right, top and bottom in the screen's pixels, or nothing
// when none comes.
std::optional<std::array<std::uint32_t, 4>> x11_frame_answer(
    xcb_connection_t* connection, std::uint32_t window, std::uint32_t answer_property);

// Win32: a tool window (and no app window) gets no task-bar button.
void win32_keep_out_of_taskbar(void* hwnd);

} // namespace kalv::platform::native
