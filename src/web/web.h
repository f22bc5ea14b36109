#pragma once
// The web service: its addresses, the start-up version check, the Clap button and the WebSite
// button.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>
#include <optional>

class QPushButton;
class QTimer;
class QWidget;

namespace kalv {

namespace platform {
class HttpClient;
class UrlOpener;
} // namespace platform

// The three addresses on the service's one script; the clap and the web site carry the version
// tag right after "ref=sst".
struct ServiceAddresses {
    QString version_check;
    QString clap;
    QString website;
};
ServiceAddresses service_addresses(const QString& service_host, const QString& version_tag);
// The User-Agent every request carries: the program and its version.
QString user_agent(const QString& version_tag);

// The decimal number at the start of `text`: blanks, tabs and LFs are passed over wherever they
// stand ("1 .5" reads 1.5), a CR ends it ("1.03" CR LF "1" reads 1.03), "." is the decimal point whatever the
// locale, an optional sign and exponent are read, and reading stops at the first other character that cannot
// continue the number. No number, or one beyond a double's range, gives 0.
double leading_number(QStringView text);

// The message for a version-check answer, or nothing when the answer is missing (a failed
// request) or not strictly newer than `version_tag`.
std::optional<QString> newer_version_message(
    const QString& version_tag, const std::optional<QByteArray>& answer);

// Whether a clap answer is the service's exact "clap ok".
bool clap_accepted(const std::optional<QByteArray>& answer);

struct WebContext {
    platform::HttpClient* http = nullptr;
    platform::UrlOpener* opener = nullptr;
    QString service_host;
    QString version_tag;
    QString program_folder;
};

// The main window's web side: `version_timer`, running from construction, checks the version once the
// window is up (drawn, or shown and left undrawn); the two buttons send the clap and open the web site.
// Requests never hold up the window: each box comes when its answer does. A service left null is not wired:
// without `http` there is no check and no clap, without `opener` no web site.
class WebServices : public QObject {
    Q_OBJECT
public:
    WebServices(QWidget* window, QPushButton* clap_button, QPushButton* website_button, WebContext context);

signals:
    // The answer to the version check or the clap has come (or the request failed) and was told.
    void version_checked();
    void clap_answered();

private:
    void version_tick();
    void check_version();
    void tell_version(const std::optional<QByteArray>& answer);
    void clap();
    void tell_clap(const std::optional<QByteArray>& answer);
    void open_website();

    QWidget* window_;
    QPushButton* clap_button_;
    WebContext context_;
    ServiceAddresses addresses_;
    QTimer* version_timer_ = nullptr;
};

} // namespace kalv
