#include "mci_win.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

namespace kalv::platform {

int mci_send(const char* command, char* answer, unsigned capacity)
{
    return int(mciSendStringA(command, capacity > 0 ? answer : nullptr, UINT(capacity), nullptr));
}

} // namespace kalv::platform
