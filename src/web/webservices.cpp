#include "platform.h"
#include "web.h"

#include <QEvent>
#include <QPushButton>
#include <QTimer>

namespace kalv {

WebServices::WebServices(
    QWidget* window, QPushButton* cmd_webclap, QPushButton* cmd_website, WebContext context)
    : QObject(window)
    , window_(window)
    , cmd_webclap_(cmd_webclap)
    , context_(std::move(context))
    , addresses_(service_addresses(context_.service_host, context_.version_tag))
{
    setObjectName(QStringLiteral("web"));
    if (context_.http != nullptr) {
        tmr_ver_ = new QTimer(this);
        tmr_ver_->setObjectName(QStringLiteral("tmr_ver"));
        tmr_ver_->setInterval(1);
        connect(tmr_ver_, &QTimer::timeout, this, &WebServices::version_tick);
        tmr_ver_->start();
        window_->installEventFilter(this);
        connect(cmd_webclap_, &QPushButton::clicked, this, &WebServices::clap);
    }
    if (context_.opener != nullptr)
        connect(cmd_website, &QPushButton::clicked, this, &WebServices::open_website);
}

void WebServices::version_tick()
{
    tmr_ver_->stop();
    if (!window_drawn_) {
        // The window is not on screen yet (still coming up, or held back by the start-up's stop
        // box): a request now would block before the user sees anything. Check after its first
        // paint instead, which never comes when the program ends from that box.
        check_deferred_ = true;
        return;
    }
    check_version();
}

bool WebServices::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Paint && !window_drawn_) {
        window_drawn_ = true;
        window_->removeEventFilter(this);
        if (check_deferred_)
            tmr_ver_->start();
    }
    return QObject::eventFilter(watched, event);
}

void WebServices::check_version()
{
    const std::optional<QString> message
        = newer_version_message(context_.version_tag, context_.http->get(addresses_.version_check));
    if (message) {
        platform::message_box(
            window_, platform::MessageStyle::Information, QStringLiteral("バージョンチェック"), *message);
    }
}

void WebServices::clap()
{
    cmd_webclap_->setEnabled(false);
    // The request blocks the window: let the button show as disabled while it waits.
    cmd_webclap_->repaint();
    const QString title = QStringLiteral("Clap");
    if (clap_accepted(context_.http->get(addresses_.clap))) {
        platform::message_box(window_, platform::MessageStyle::Information, title,
            QStringLiteral("Clap受け付けました。ありがとうございます！"));
    } else {
        platform::message_box(
            window_, platform::MessageStyle::Exclamation, title, QStringLiteral("接続できませんでした"));
    }
}

void WebServices::open_website()
{
    context_.opener->open(addresses_.website, context_.program_folder);
}

} // namespace kalv
