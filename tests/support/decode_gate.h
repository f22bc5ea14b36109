#pragma once
// Holds the catalogue's decodes back, as a slow disk or a huge picture would.

#include "catalogue.h"

#include <QStringList>
#include <condition_variable>
#include <mutex>

namespace kalv::test {

// Holds the decodes of the paths it is given until they are released, and notes the order in
// which decodes start.
class DecodeGate {
public:
    DecodeGate()
    {
        ShotPictures::set_decode_hook([this](const QString& path) {
            std::unique_lock lock(mutex_);
            started_ << path;
            opened_.wait(lock, [&] { return !held_.contains(path); });
        });
    }
    ~DecodeGate()
    {
        release_all();
        ShotPictures::set_decode_hook({});
    }
    DecodeGate(const DecodeGate&) = delete;
    DecodeGate& operator=(const DecodeGate&) = delete;
    void hold(const QString& path)
    {
        const std::lock_guard lock(mutex_);
        held_ << path;
    }
    void release(const QString& path)
    {
        {
            const std::lock_guard lock(mutex_);
            held_.removeAll(path);
        }
        opened_.notify_all();
    }
    void release_all()
    {
        {
            const std::lock_guard lock(mutex_);
            held_.clear();
        }
        opened_.notify_all();
    }
    QStringList started()
    {
        const std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    QStringList held_;
    QStringList started_;
};

} // namespace kalv::test
