#include "platform.h"
#include "web.h"

#include <QEvent>
#include <QPushButton>
#include <QTimer>

namespace kalv {

WebServices::WebServices(
    QWidget* window, QPushButton* clap_button, QPushButton* website_button, WebContext context)
    : QObject(window)
    , window_(window)
    , clap_button_(clap_button)
    , context_(std::move(context))
    , addresses_(service_addresses(context_.service_host, context_.version_tag))
{
    setObjectName(QStringLiteral("web"));
    if (context_.http != nullptr) {
        version_timer_ = new QTimer(this);
        version_timer_->setObjectName(QStringLiteral("tmr_ver"));
        version_timer_->setInterval(1);
        connect(version_timer_, &QTimer::timeout, this, &WebServices::version_tick);
        version_timer_->start();
        window_->installEventFilter(this);
        connect(clap_button_, &QPushButton::clicked, this, &WebServices::clap);
    }
    if (context_.opener != nullptr)
        connect(website_button, &QPushButton::clicked, this, &WebServices::open_website);
}

void WebServices::version_tick()
{
    version_timer_->stop();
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
            version_timer_->start();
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
    clap_button_->setEnabled(false);
    // The request blocks the window: let the button show as disabled while it waits.
    clap_button_->repaint();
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
