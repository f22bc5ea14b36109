#include "desktop.h"
#include "shell_win.h"
#include "wide_text.h"

#include <QApplication>
#include <QWidget>

namespace kalv::platform {

namespace {

class ShellUrlOpener final : public UrlOpener {
public:
    void open(const QString& url, const QString& working_folder) override
    {
        // The shell parents any dialog it shows (e.g. "choose a program") on our window.
        QWidget* active = QApplication::activeWindow();
        void* owner = active ? reinterpret_cast<void*>(active->winId()) : nullptr;
        shell_open(wide_text(url), working_folder.isEmpty() ? nullptr : wide_text(working_folder), owner);
    }
};

} // namespace

std::unique_ptr<UrlOpener> make_url_opener()
{
    return std::make_unique<ShellUrlOpener>();
}

} // namespace kalv::platform
