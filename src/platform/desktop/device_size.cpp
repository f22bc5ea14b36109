/*
 * Sizes a window in device pixels by handing its native handle to the Win32 or X11 call chosen at
 * build time.
 */
#include "desktop.h"
#include "device_size_native.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

namespace kalv::platform {

void set_device_size(QWidget* window, QSize device_pixels)
{
    // winId() below would create a native window as a side effect if there were none yet.
    if (window == nullptr || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return;
#ifdef Q_OS_WIN
    native::win32_set_window_size(
        reinterpret_cast<void*>(window->winId()), device_pixels.width(), device_pixels.height());
#elif QT_CONFIG(xcb)
    // Other platforms (offscreen, Wayland) size windows in logical pixels only.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // A build with xcb can still run on another platform plugin, which gives no X11 interface.
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    native::x11_set_window_size(
        x11->connection(), std::uint32_t(window->winId()), device_pixels.width(), device_pixels.height());
#else
    Q_UNUSED(device_pixels);
#endif
}

} // namespace kalv::platform
