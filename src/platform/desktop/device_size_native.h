#pragma once
// The window-system calls behind set_device_size, free of Qt so each can be built and checked
// on its own.

#include <cstdint>

struct xcb_connection_t;

namespace kalv::platform::native {

// X11: asks for the window's new size in pixels of the screen; its place stays.
void x11_set_window_size(xcb_connection_t* connection, std::uint32_t window, int width, int height);

// Win32: the same for a window without a frame, whose outer size is its client size.
void win32_set_window_size(void* hwnd, int width, int height);

} // namespace kalv::platform::native
