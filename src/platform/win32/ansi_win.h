#pragma once
// Text handed to the A functions of Win32, free of Qt so that it can be built and run under Wine.

#include <optional>
#include <string>
#include <string_view>

namespace kalv::platform {

// `text` (UTF-16, NUL-terminated) in the system's ANSI code page, or nothing when the code page
// cannot spell every character: a '?' or a look-alike in its place would name another file.
std::optional<std::string> ansi_text(const char16_t* text);
// `bytes` of the system's ANSI code page in UTF-16, each sequence the code page has no character
// for as U+FFFD, as a UTF-8 decoder gives it: dropped or read as the default character, it would
// name another file.
std::u16string wide_from_ansi(std::string_view bytes);

} // namespace kalv::platform
