#include "platform.h"
#include "taskbar_native.h"

#include <QGuiApplication>
#include <QMargins>
#include <QWidget>
#include <QWindow>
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

QMargins frame_before_show(QWidget* window)
{
    if (window == nullptr || !window->isWindow())
        return {};
    window->winId(); // the native window the frame is asked about
#ifndef Q_OS_WIN
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr && x11->connection() != nullptr) {
        const auto frame = native::x11_frame_before_map(x11->connection(), std::uint32_t(window->winId()));
        if (!frame)
            return {};
        // Left, right, top, bottom in the screen's pixels.
        const qreal ratio = window->devicePixelRatioF();
        return QMargins(qRound((*frame)[0] / ratio), qRound((*frame)[2] / ratio), qRound((*frame)[1] / ratio),
            qRound((*frame)[3] / ratio));
    }
#endif
#endif
    // Elsewhere the native window knows its frame from its style as soon as it exists.
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

} // namespace kalv::platform
