#pragma once
// The winmm call on its own, free of Qt, so that it can be built and run under Wine.

namespace kalv::platform {

// mciSendStringA of `command` (UTF-16, NUL-terminated) in the ANSI code page, with the caller's
// answer buffer of `capacity` bytes (none when 0). A command the code page cannot spell is never
// sent: it gets MCIERR_UNRECOGNIZED_COMMAND, as any other command the media layer refuses.
int mci_send(const char16_t* command, char* answer, unsigned capacity);

} // namespace kalv::platform
