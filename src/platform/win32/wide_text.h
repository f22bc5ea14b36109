#pragma once
// The Qt side of the Win32 calls: a QString's own NUL-terminated UTF-16, as those calls take it.

#include <QString>

namespace kalv::platform {

inline const char16_t* wide_text(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

} // namespace kalv::platform
