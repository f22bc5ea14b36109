/*
 * Converts a command to ANSI text and passes it to winmm; 0 means success.
 */
#include "mci_win.h"

#include "ansi_win.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

namespace kalv::platform {

int mci_send(const char16_t* command, char* answer, unsigned capacity)
{
    // Holds the bytes c_str() points to until the send returns.
    const std::optional<std::string> ansi = ansi_text(command);
    if (!ansi)
        return MCIERR_UNRECOGNIZED_COMMAND;
    return int(mciSendStringA(ansi->c_str(), capacity > 0 ? answer : nullptr, UINT(capacity), nullptr));
}

} // namespace kalv::platform
