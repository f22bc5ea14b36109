#pragma once
// The window-system calls behind keep_out_of_taskbar, free of Qt so each can be built and
// checked on its own.

#include <cstdint>

struct xcb_connection_t;

namespace kalv::platform::native {

// EWMH: adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER. A mapped window is asked
// for through the window manager; an unmapped one gets the property it will be mapped with.
void x11_keep_out_of_taskbar(xcb_connection_t* connection, std::uint32_t window, bool mapped);

// Win32: a tool window (and no app window) gets no task-bar button.
void win32_keep_out_of_taskbar(void* hwnd);

} // namespace kalv::platform::native
