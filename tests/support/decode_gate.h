#pragma once
// Holds the catalogue's decodes back, as a slow disk or a huge picture would.

#include "catalogue.h"

#include <QScopeGuard>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kalv::test {

// Holds the decodes of the paths it is given until they are released, and notes the order in
// which decodes start.
class DecodeGate {
public:
    DecodeGate()
    {
        // The hook owns the state with the gate: a decoding thread that took the hook just before
        // the gate went still finds its mutex, and passes.
        ShotPictures::set_decode_hook([state = state_](const QString& path) {
            std::unique_lock lock(state->mutex);
            state->started << path;
            state->opened.wait(lock, [&] { return !state->held.contains(path); });
        });
    }
    ~DecodeGate()
    {
        ShotPictures::set_decode_hook({});
        release_all();
    }
    DecodeGate(const DecodeGate&) = delete;
    DecodeGate& operator=(const DecodeGate&) = delete;
    void hold(const QString& path)
    {
        const std::lock_guard lock(state_->mutex);
        state_->held << path;
    }
    void release(const QString& path)
    {
        {
            const std::lock_guard lock(state_->mutex);
            state_->held.removeAll(path);
        }
        state_->opened.notify_all();
    }
    void release_all()
    {
        {
            const std::lock_guard lock(state_->mutex);
            state_->held.clear();
        }
        state_->opened.notify_all();
    }
    // Made after the window or pictures whose end waits for their decodes: a failed check then
    // lets the held decodes go, and the test fails where it would otherwise hang.
    [[nodiscard]] auto released_at_exit()
    {
        return qScopeGuard([this] { release_all(); });
    }
    QStringList started()
    {
        const std::lock_guard lock(state_->mutex);
        return state_->started;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        QStringList held;
        QStringList started;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace kalv::test
