#include "mci_win.h"
#include "media_command.h"
#include "platform.h"

#include <QSet>
#include <utility>

namespace kalv::platform {

namespace {

// winmm does the work; this side only refuses what the music code never sends.
class MciMediaControl final : public MediaControl {
public:
    MciMediaControl() = default;
    MciMediaControl(const MciMediaControl&) = delete;
    MciMediaControl& operator=(const MciMediaControl&) = delete;
    ~MciMediaControl() override
    {
        for (const QByteArray& path : std::as_const(opened_))
            mci_send(("close \"" + path + '"').constData(), nullptr, 0);
    }

    int send(const QString& command, QByteArray& answer) override
    {
        write_answer(answer, {});
        const std::optional<MediaCommand> parsed = parse_media_command(command);
        if (!parsed)
            return media_unrecognized_command;
        // A character the ANSI code page cannot spell would become '?' and name another file.
        const QByteArray ansi = command.toLocal8Bit();
        if (QString::fromLocal8Bit(ansi) != command)
            return media_unrecognized_command;
        const int result = mci_send(ansi.constData(), answer.data(), unsigned(answer.size()));
        if (result != 0) {
            write_answer(answer, {});
            return result;
        }
        const QByteArray path = parsed->path.toLocal8Bit();
        if (parsed->verb == MediaVerb::Play)
            opened_.insert(path);
        else if (parsed->verb == MediaVerb::Close)
            opened_.remove(path);
        return 0;
    }

private:
    QSet<QByteArray> opened_;
};

} // namespace

std::unique_ptr<MediaControl> make_media_control()
{
    return std::make_unique<MciMediaControl>();
}

} // namespace kalv::platform
