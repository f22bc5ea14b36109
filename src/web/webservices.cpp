#include "desktop.h"
#include "files.h"
#include "network.h"
#include "web.h"

#include <QPushButton>
#include <QTimer>

namespace kalv {

namespace {

// A long run of digits (an answer of 1e308 gives 309) is one word to the box, which cannot break
// it and cuts it at its edge: a zero-width space after every ten digits lets it wrap there.
QString breakable(const QString& message)
{
    constexpr int digits_per_piece = 10;
    QString out;
    int run = 0;
    for (const QChar c : message) {
        const bool digit = c.isDigit();
        if (digit && run == digits_per_piece) {
            out += QChar(0x200B);
            run = 0;
        }
        out += c;
        run = digit ? run + 1 : 0;
    }
    return out;
}

} // namespace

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
        connect(clap_button_, &QPushButton::clicked, this, &WebServices::clap);
    }
    if (context_.opener != nullptr)
        connect(website_button, &QPushButton::clicked, this, &WebServices::open_website);
}

void WebServices::version_tick()
{
    version_timer_->stop();
    // The version box belongs after the window: the check waits until the window is up, with
    // its opening picture. Behind the start-up's stop box the window is never shown, and nothing
    // is asked.
    platform::run_once_window_is_up(
        window_, [this] { check_version(); }, platform::WindowUp::opened);
}

void WebServices::check_version()
{
    context_.http->get(addresses_.version_check, this,
        [this](const std::optional<QByteArray>& answer) { tell_version(answer); });
}

void WebServices::tell_version(const std::optional<QByteArray>& answer)
{
    if (const std::optional<QString> message = newer_version_message(context_.version_tag, answer)) {
        platform::message_box(window_, platform::BoxKind::information, QStringLiteral("バージョンチェック"),
            breakable(*message));
    }
    emit version_checked();
}

void WebServices::clap()
{
    // Disabled before the request, so a second click cannot send another clap while the first is
    // under way. No answer enables it again here.
    clap_button_->setEnabled(false);
    context_.http->get(
        addresses_.clap, this, [this](const std::optional<QByteArray>& answer) { tell_clap(answer); });
}

void WebServices::tell_clap(const std::optional<QByteArray>& answer)
{
    const QString title = QStringLiteral("Clap");
    if (clap_accepted(answer)) {
        platform::message_box(window_, platform::BoxKind::information, title,
            QStringLiteral("Clap受け付けました。ありがとうございます！"));
    } else {
        platform::message_box(
            window_, platform::BoxKind::warning, title, QStringLiteral("接続できませんでした"));
    }
    emit clap_answered();
}

void WebServices::open_website()
{
    context_.opener->open(addresses_.website, context_.program_folder);
}

} // namespace kalv
