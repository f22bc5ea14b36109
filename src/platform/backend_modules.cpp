#include "media_command.h"
#include "platform.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <dlfcn.h>

namespace kalv::platform {

namespace {

Q_LOGGING_CATEGORY(module_log, "kalv.modules", QtWarningMsg)

// The network (curl with its TLS and directory libraries) and the sound (GStreamer, mpg123) are
// modules beside the program, mapped at their first use: the window comes up without waiting
// for some forty libraries it does not need yet.
// A module is never unloaded: curl and GStreamer keep process-wide state.
// `Args` are what the module's entry makes its backend with.
template <typename Backend, typename... Args> class Module {
public:
    Module(const char* file, const char* entry)
        : file_(file)
        , entry_(entry)
    {
    }
    // The backend, loaded at the first call; null when the module cannot be loaded.
    Backend* backend(const Args&... args)
    {
        if (!tried_) {
            tried_ = true;
            backend_.reset(load(args...));
        }
        return backend_.get();
    }

private:
    Backend* load(const Args&... args) const
    {
        // Beside the program first; then by the run path, which the programs of the build tree
        // that live elsewhere (tests, benchmarks) carry. A sanitizer's dlopen sees no run path.
        const QByteArray beside = QFile::encodeName(join_path(program_folder(), QString::fromLatin1(file_)));
        void* module = dlopen(beside.constData(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            module = dlopen(file_, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            qCWarning(module_log, "%s", dlerror());
            return nullptr;
        }
        auto* make = reinterpret_cast<Backend* (*)(const Args&...)>(dlsym(module, entry_));
        if (make == nullptr) {
            qCWarning(module_log, "%s: no %s", file_, entry_);
            return nullptr;
        }
        return make(args...);
    }

    const char* file_;
    const char* entry_;
    bool tried_ = false;
    std::unique_ptr<Backend> backend_;
};

class LoadedHttpClient final : public HttpClient {
public:
    explicit LoadedHttpClient(const QString& user_agent)
        : user_agent_(user_agent)
    {
    }

    void get(const QString& url, QObject* owner, Done done) override
    {
        if (HttpClient* backend = module_.backend(user_agent_)) {
            backend->get(url, owner, std::move(done));
            return;
        }
        // Without the module every request fails, answered from the event loop as a real one.
        QTimer::singleShot(0, owner, [done = std::move(done)] { done(std::nullopt); });
    }

private:
    QString user_agent_;
    Module<HttpClient, QString> module_{"libkalv_http.so", "kalv_new_http_client"};
};

class LoadedMediaControl final : public MediaControl {
public:
    int send(const QString& command, QByteArray& answer) override
    {
        if (MediaControl* backend = module_.backend())
            return backend->send(command, answer);
        write_answer(answer, {});
        return media_cannot_load_driver;
    }

private:
    Module<MediaControl> module_{"libkalv_media.so", "kalv_new_media_control"};
};

} // namespace

std::unique_ptr<HttpClient> make_http_client(const QString& user_agent)
{
    return std::make_unique<LoadedHttpClient>(user_agent);
}

std::unique_ptr<MediaControl> make_media_control()
{
    return std::make_unique<LoadedMediaControl>();
}

} // namespace kalv::platform
