#pragma once
// The winmm call on its own, free of Qt, so that it can be checked by a cross compiler.

namespace kalv::platform {

// mciSendStringA with the caller's answer buffer of `capacity` bytes (none when 0).
int mci_send(const char* command, char* answer, unsigned capacity);

} // namespace kalv::platform
