#include "platform.h"
#include "taskbar_native.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

namespace kalv::platform {

void keep_out_of_taskbar(QWidget* window)
{
    if (window == nullptr || !window->isWindow())
        return;
#ifdef Q_OS_WIN
    native::win32_keep_out_of_taskbar(reinterpret_cast<void*>(window->winId()));
#elif QT_CONFIG(xcb)
    // Other platforms (offscreen, Wayland) have no such state to set from here.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    native::x11_keep_out_of_taskbar(x11->connection(), std::uint32_t(window->winId()), window->isVisible());
#endif
}

} // namespace kalv::platform
