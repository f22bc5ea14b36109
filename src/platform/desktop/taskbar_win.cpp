#include "taskbar_native.h"

#include <windows.h>

namespace kalv::platform::native {

void win32_keep_out_of_taskbar(void* handle)
{
    const auto hwnd = static_cast<HWND>(handle);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    const LONG_PTR wanted = (style | WS_EX_TOOLWINDOW) & ~LONG_PTR(WS_EX_APPWINDOW);
    if (wanted == style)
        return;
    // The shell reads the style when a window is shown: a visible one is shown again.
    const bool visible = IsWindowVisible(hwnd) != FALSE;
    if (visible)
        ShowWindow(hwnd, SW_HIDE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, wanted);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (visible)
        ShowWindow(hwnd, SW_SHOW);
}

} // namespace kalv::platform::native
