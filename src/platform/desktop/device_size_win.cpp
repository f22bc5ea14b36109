/*
 * Sets a Win32 window's outer size in pixels, leaving its place, stacking order and activation
 * alone.
 */
#include "device_size_native.h"

#include <windows.h>

namespace kalv::platform::native {

void win32_set_window_size(void* handle, int width, int height)
{
    SetWindowPos(
        static_cast<HWND>(handle), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace kalv::platform::native
