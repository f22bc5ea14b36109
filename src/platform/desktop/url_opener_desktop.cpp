#include "desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace kalv::platform {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    // The working folder only matters to the Windows shell; xdg-open has no use for it.
    void open(const QString& url, const QString&) override { QDesktopServices::openUrl(QUrl(url)); }
};

} // namespace

std::unique_ptr<UrlOpener> make_url_opener()
{
    return std::make_unique<DesktopUrlOpener>();
}

} // namespace kalv::platform
