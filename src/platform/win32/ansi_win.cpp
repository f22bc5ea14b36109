#include "ansi_win.h"

#include <windows.h>

namespace kalv::platform {

std::optional<std::string> ansi_text(const char16_t* text)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide text is UTF-16");
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    const UINT code_page = GetACP();
    // UTF-8 spells everything but a lone surrogate, and takes no "default character used" flag.
    const bool utf8 = code_page == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* const defaulted_out = utf8 ? nullptr : &defaulted;
    const int size = WideCharToMultiByte(code_page, flags, wide, -1, nullptr, 0, nullptr, defaulted_out);
    if (size <= 0 || defaulted)
        return std::nullopt;
    std::string ansi(std::size_t(size), '\0');
    if (WideCharToMultiByte(code_page, flags, wide, -1, ansi.data(), size, nullptr, defaulted_out) != size
        || defaulted)
        return std::nullopt;
    ansi.pop_back(); // the NUL the conversion wrote; c_str() keeps one
    return ansi;
}

} // namespace kalv::platform
