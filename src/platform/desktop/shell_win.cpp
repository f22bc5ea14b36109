/*
 * Spells a UTF-16 address and an optional folder in the ANSI code page and passes them to
 * ShellExecuteA, giving its status back as an int.
 */
#include "shell_win.h"

#include "ansi_win.h"

#include <cstdint>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h builds on what windows.h declares, so it must come second.
#include <shellapi.h>

namespace kalv::platform {

int shell_open(const char16_t* url, const char16_t* folder, void* owner)
{
    const std::optional<std::string> address = ansi_text(url);
    if (!address)
        return SE_ERR_FNF;
    const std::optional<std::string> directory = folder ? ansi_text(folder) : std::nullopt;
    const HINSTANCE result = ShellExecuteA(static_cast<HWND>(owner), "Open", address->c_str(), nullptr,
        directory ? directory->c_str() : nullptr, SW_SHOWNORMAL);
    // The status comes typed as a handle; a 64-bit pointer cannot be cast straight to int, so it
    // passes through std::intptr_t.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(result));
}

} // namespace kalv::platform
