#include "platform.h"

#include <fontconfig/fontconfig.h>
#include <thread>

namespace kalv::platform {

void warm_up_fonts()
{
    // Reading the font configuration and its caches takes some 5 ms, which the first text drawn
    // would wait for; a thread does it while the application connects to the display. Joined at
    // exit, so the process never ends under a thread still inside the font library.
    static std::jthread reader([] { FcInit(); });
}

} // namespace kalv::platform
