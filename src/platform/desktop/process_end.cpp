#include "desktop.h"

#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kalv::platform {

int end_process(int status)
{
#ifdef Q_OS_WIN
    // ExitProcess ends the other threads wherever they are, then calls every DLL's detach. winmm's
    // sound threads, ended that way while the music plays through a sound server, can leave a lock
    // held that a later detach waits for: under Wine the window went and the process stayed in
    // about half of the closes. The close command has been sent and every window is gone by now,
    // and no DLL has anything left to save, so the process ends without the detach calls.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
#endif
    return status;
}

} // namespace kalv::platform
