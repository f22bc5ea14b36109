/*
 * Forwards each command that parses to `mci_send` and tracks the paths played successfully, so
 * that destruction can close those still open.
 */
#include "mci_win.h"
#include "media_command.h"
#include "platform.h"
#include "wide_text.h"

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
        // Sent directly, since going through `send` would remove entries from `opened_` while this
        // loop walks it.
        for (const QString& path : std::as_const(opened_))
            mci_send(wide_text(QStringLiteral("close \"") + path + u'"'), nullptr, 0);
    }

    int send(const QString& command, QByteArray& answer) override
    {
        write_answer(answer, {});
        const std::optional<MediaCommand> parsed = parse_media_command(command);
        if (!parsed)
            return media_unrecognized_command;
        const int result = mci_send(wide_text(command), answer.data(), unsigned(answer.size()));
        if (result != 0) {
            // Wipes whatever the failed call left in the buffer, because an error must come with
            // an empty answer.
            write_answer(answer, {});
            return result;
        }
        // Reached only on success, so a failed close keeps its path for the destructor; playing a
        // path twice still stores it once.
        if (parsed->verb == MediaVerb::Play)
            opened_.insert(parsed->path);
        else if (parsed->verb == MediaVerb::Close)
            opened_.remove(parsed->path);
        return 0;
    }

private:
    QSet<QString> opened_;
};

} // namespace

std::unique_ptr<MediaControl> make_media_control()
{
    return std::make_unique<MciMediaControl>();
}

} // namespace kalv::platform
