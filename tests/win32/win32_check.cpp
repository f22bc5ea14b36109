// The small Windows program that the cross compiler links from the Qt-free Win32 sources of the
// platform layer (every one of them, so each call must resolve in its import library) and the
// executable's resources. Started on Windows, it asks winmm about a device that does not exist,
// which must be an error.
#include "mci_win.h"

int main()
{
    char answer[64] = {};
    return kalv::platform::mci_send("status kalv_no_such_device mode", answer, sizeof answer) != 0 ? 0 : 1;
}
