#pragma once
// Text handed to the A functions of Win32, free of Qt so that it can be built and run under Wine.

#include <optional>
#include <string>

namespace kalv::platform {

// `text` (UTF-16, NUL-terminated) in the system's ANSI code page, or nothing when the code page
// cannot spell every character: a '?' or a look-alike in its place would name another file.
std::optional<std::string> ansi_text(const char16_t* text);

} // namespace kalv::platform
