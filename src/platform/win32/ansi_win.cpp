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

std::u16string wide_from_ansi(std::string_view bytes)
{
    const UINT code_page = GetACP();
    std::u16string wide;
    wchar_t character[2];
    for (std::size_t i = 0; i < bytes.size();) {
        // One character at a time, a lead byte with the byte after it; UTF-8's own decoder already
        // reads what it cannot as U+FFFD, so the whole text goes at once there.
        std::size_t length = bytes.size() - i;
        if (code_page != CP_UTF8)
            length = IsDBCSLeadByteEx(code_page, BYTE(bytes[i])) && length > 1 ? 2 : 1;
        const DWORD flags = code_page == CP_UTF8 ? 0 : MB_ERR_INVALID_CHARS;
        const int count = MultiByteToWideChar(code_page, flags, bytes.data() + i, int(length), nullptr, 0);
        if (count <= 0) {
            wide.push_back(u'\uFFFD');
        } else if (count <= 2) {
            MultiByteToWideChar(code_page, flags, bytes.data() + i, int(length), character, count);
            wide.append(reinterpret_cast<const char16_t*>(character), std::size_t(count));
        } else {
            std::wstring whole(std::size_t(count), L'\0');
            MultiByteToWideChar(code_page, flags, bytes.data() + i, int(length), whole.data(), count);
            wide.append(reinterpret_cast<const char16_t*>(whole.data()), whole.size());
        }
        i += length;
    }
    return wide;
}

} // namespace kalv::platform
