#include "background.h"
#include "desktop.h"

#include <fontconfig/fontconfig.h>

namespace kalv::platform {

void warm_up_fonts()
{
    // Reading the font configuration and its caches takes several ms, which the first text drawn
    // would wait for; it is done in the background while the application connects to the
    // display. The application object waits for it as it goes, so the process never ends inside
    // the font library.
    start_in_background([] { FcInit(); });
}

} // namespace kalv::platform
