#include "desktop.h"
#include "taskbar_native.h"

#include <QGuiApplication>
#include <QMargins>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

namespace kalv::platform {

#if !defined(Q_OS_WIN) && QT_CONFIG(xcb)
#define KALV_X11 1
namespace {

xcb_connection_t* x11_connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace
#endif

void keep_out_of_taskbar(QWidget* window)
{
    if (window == nullptr || !window->isWindow())
        return;
#ifdef Q_OS_WIN
    native::win32_keep_out_of_taskbar(reinterpret_cast<void*>(window->winId()));
#elif defined(KALV_X11)
    // Other platforms (offscreen, Wayland) have no such state to set from here.
    if (xcb_connection_t* connection = x11_connection())
        native::x11_keep_out_of_taskbar(connection, std::uint32_t(window->winId()), window->isVisible());
#endif
}

FrameQuestion::FrameQuestion(QWidget* window)
    : window_(window)
{
    if (window_ == nullptr || !window_->isWindow())
        return;
    window_->winId(); // the native window the frame is asked about
#ifdef KALV_X11
    if (xcb_connection_t* connection = x11_connection())
        answer_property_ = native::x11_ask_frame_before_map(connection, std::uint32_t(window_->winId()));
#endif
}

QMargins FrameQuestion::answer() const
{
    if (window_ == nullptr || !window_->isWindow())
        return {};
#ifdef KALV_X11
    if (xcb_connection_t* connection = x11_connection()) {
        const auto frame
            = native::x11_frame_answer(connection, std::uint32_t(window_->winId()), answer_property_);
        if (!frame)
            return {};
        // Left, right, top, bottom in the screen's pixels.
        const qreal ratio = window_->devicePixelRatioF();
        return QMargins(qRound((*frame)[0] / ratio), qRound((*frame)[2] / ratio), qRound((*frame)[1] / ratio),
            qRound((*frame)[3] / ratio));
    }
#endif
    // Elsewhere the native window knows its frame from its style as soon as it exists.
    return window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
}

} // namespace kalv::platform
