#pragma once
// The Win32 call behind UrlOpener, kept free of Qt so it can be checked with a cross compiler.

namespace kalv::platform {

// ShellExecuteA "Open" of `url`, started in `folder`, owned by the window `owner` (may be null).
// Returns ShellExecute's result: above 32 on success.
int shell_open(const char* url, const char* folder, void* owner);

} // namespace kalv::platform
