#pragma once
// A media control that records every command. On its own it answers the status queries from
// its fields; given a real backend it passes every command on and records the answers too.

#include "platform.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace kalv::test {

class RecordingMedia : public platform::MediaControl {
public:
    explicit RecordingMedia(platform::MediaControl* forward = nullptr)
        : forward_(forward)
    {
    }

    int send(const QString& command, QByteArray& answer) override
    {
        commands << command;
        sent_at_ms << QDateTime::currentMSecsSinceEpoch();
        if (forward_ != nullptr) {
            const int result = forward_->send(command, answer);
            answers << answer;
            return result;
        }
        if (answer.isEmpty())
            return 0;
        QByteArray text = command.endsWith(QLatin1String(" mode")) ? mode
            : command.endsWith(QLatin1String(" position"))         ? position
                                                                   : length;
        if (terminate)
            text += '\0';
        std::copy_n(text.constData(), std::min(text.size(), answer.size()), answer.data());
        if (terminate && text.size() > answer.size())
            answer[answer.size() - 1] = '\0';
        return 0;
    }

    // The commands sent since the last call.
    QStringList take()
    {
        QStringList sent;
        sent.swap(commands);
        answers.clear();
        sent_at_ms.clear();
        return sent;
    }

    QStringList commands;
    QList<qint64> sent_at_ms; // when each command came, in ms since the epoch
    QList<QByteArray> answers; // what the real backend answered, one per command
    QByteArray mode = "playing";
    QByteArray position = "0";
    QByteArray length = "0";
    bool terminate = true; // false: the answer is written without its NUL

private:
    platform::MediaControl* forward_;
};

} // namespace kalv::test
