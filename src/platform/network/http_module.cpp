#include "network.h"

#include <QLoggingCategory>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// The network module (curl with its TLS, name and directory libraries, some 30 of them) is built
// into the program's own file and mapped at the first request: the window comes up without
// loading them, and no file beside the program can be missing, damaged or foreign.
asm(R"(
    .section .rodata.kalv_http_module, "a"
    .balign 64
    .globl kalv_http_module_begin
    .hidden kalv_http_module_begin
kalv_http_module_begin:
    .incbin ")" KALV_HTTP_MODULE R"("
    .globl kalv_http_module_end
    .hidden kalv_http_module_end
kalv_http_module_end:
    .previous
)");
extern "C" const char kalv_http_module_begin[];
extern "C" const char kalv_http_module_end[];

namespace kalv::platform {

namespace {

Q_LOGGING_CATEGORY(module_log, "kalv.modules", QtWarningMsg)

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// The module's bytes in a sealed file of this process's own, which no other process can change
// under the mapping, loaded by its descriptor: no search path is asked for it. Its libraries
// are found by the system's usual search. Never unloaded: curl keeps process-wide state.
HttpClient* load_module(const QString& user_agent)
{
    const int fd = memfd_create("kalv_http", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        qCWarning(module_log, "network module: %s", strerror(errno));
        return nullptr;
    }
    const bool sealed
        = write_all(fd, kalv_http_module_begin, size_t(kalv_http_module_end - kalv_http_module_begin))
        && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    void* module = nullptr;
    if (sealed)
        module = dlopen(
            QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (module == nullptr) {
        qCWarning(module_log, "network module: %s", sealed ? dlerror() : strerror(errno));
        return nullptr;
    }
    auto* make = reinterpret_cast<HttpClient* (*)(const QString&)>(dlsym(module, "kalv_new_http_client"));
    if (make == nullptr) {
        qCWarning(module_log, "network module: no entry");
        return nullptr;
    }
    return make(user_agent);
}

class LoadedHttpClient final : public HttpClient {
public:
    explicit LoadedHttpClient(const QString& user_agent)
        : user_agent_(user_agent)
    {
    }

    void get(const QString& url, QObject* owner, Done done) override
    {
        if (!tried_) {
            tried_ = true;
            backend_.reset(load_module(user_agent_));
        }
        if (backend_) {
            backend_->get(url, owner, std::move(done));
            return;
        }
        // Without the module every request fails, answered from the event loop as a real one.
        QTimer::singleShot(0, owner, [done = std::move(done)] { done(std::nullopt); });
    }

private:
    QString user_agent_;
    bool tried_ = false;
    std::unique_ptr<HttpClient> backend_;
};

} // namespace

std::unique_ptr<HttpClient> make_http_client(const QString& user_agent)
{
    return std::make_unique<LoadedHttpClient>(user_agent);
}

} // namespace kalv::platform
