#pragma once
// The Win32 call behind UrlOpener, free of Qt so that it can be built and run under Wine.

namespace kalv::platform {

// ShellExecuteA "Open" of `url` (UTF-16, in the ANSI code page), started in `folder` (may be null),
// owned by the window `owner` (may be null). A folder the code page cannot spell is left out: the
// page opens all the same. Returns ShellExecute's result: above 32 on success; an address the code
// page cannot spell gives SE_ERR_FNF and is never handed over.
int shell_open(const char16_t* url, const char16_t* folder, void* owner);

} // namespace kalv::platform
