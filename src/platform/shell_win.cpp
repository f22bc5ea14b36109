#include "shell_win.h"

#include <cstdint>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h builds on what windows.h declares, so it must come second.
#include <shellapi.h>

namespace kalv::platform {

int shell_open(const char* url, const char* folder, void* owner)
{
    const HINSTANCE result
        = ShellExecuteA(static_cast<HWND>(owner), "Open", url, nullptr, folder, SW_SHOWNORMAL);
    return static_cast<int>(reinterpret_cast<std::intptr_t>(result));
}

} // namespace kalv::platform
