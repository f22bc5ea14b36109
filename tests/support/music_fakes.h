#pragma once
// A media control that records every call as "play PATH", "close PATH", "mode PATH",
// "position PATH" or "length PATH". On its own it answers from its fields; given a real backend
// it passes every call on and records the answers too.

#include "sound.h"

#include <QDateTime>
#include <QStringList>
#include <type_traits>

namespace kalv::test {

// The record of one call.
inline QString media_call(const char* call, const QString& path)
{
    return QLatin1String(call) + QLatin1Char(' ') + path;
}

class RecordingMedia : public platform::MediaControl {
public:
    explicit RecordingMedia(platform::MediaControl* forward = nullptr)
        : forward_(forward)
    {
    }

    bool play(const QString& path) override { return relay("play", path, &MediaControl::play, true); }
    bool close(const QString& path) override { return relay("close", path, &MediaControl::close, true); }
    platform::TrackMode mode(const QString& path) override
    {
        return relay("mode", path, &MediaControl::mode, mode_answer);
    }
    double position(const QString& path) override
    {
        return relay("position", path, &MediaControl::position, position_answer);
    }
    double length(const QString& path) override
    {
        return relay("length", path, &MediaControl::length, length_answer);
    }

    // The calls made since the last call.
    QStringList take()
    {
        QStringList sent;
        sent.swap(commands);
        answers.clear();
        sent_at_ms.clear();
        return sent;
    }

    QStringList commands;
    QList<qint64> sent_at_ms; // when each call came, in ms since the epoch
    QStringList answers; // what each call answered: "true", "playing", "1500"...
    platform::TrackMode mode_answer = platform::TrackMode::playing;
    double position_answer = 0;
    double length_answer = 0;

private:
    // Records the call, and answers it as the real backend does or from `own`.
    template <typename T>
    T relay(const char* call, const QString& path, T (MediaControl::*method)(const QString&), T own)
    {
        commands << media_call(call, path);
        sent_at_ms << QDateTime::currentMSecsSinceEpoch();
        const T got = forward_ != nullptr ? (forward_->*method)(path) : own;
        if constexpr (std::is_same_v<T, bool>)
            answers << QLatin1String(got ? "true" : "false");
        else if constexpr (std::is_same_v<T, platform::TrackMode>)
            answers << QLatin1String(got == platform::TrackMode::playing ? "playing"
                    : got == platform::TrackMode::stopped                ? "stopped"
                                                                         : "none");
        else
            answers << QString::number(got);
        return got;
    }

    platform::MediaControl* forward_;
};

} // namespace kalv::test
