/*
 * Turns each call of the media interface into a text command for MCI, with the file's path naming
 * the device. Commands and status queries both go out through send; a query's answer comes back in
 * a byte buffer, which is then read as a mode or a number. The set of opened paths is the only
 * state kept between calls, and the destructor closes whatever is still in it.
 */
#include "mci_text.h"
#include "mci_win.h"
#include "sound.h"
#include "wide_text.h"

#include <QSet>
#include <utility>

namespace kalv::platform {

namespace {

// winmm does the work, spoken to in its command strings; a path that cannot be quoted is never
// sent.
class MciMediaControl final : public MediaControl {
public:
    MciMediaControl() = default;
    MciMediaControl(const MciMediaControl&) = delete;
    MciMediaControl& operator=(const MciMediaControl&) = delete;
    ~MciMediaControl() override
    {
        // Paths enter the set only after passing the quoting check in play, so they are not
        // checked again.
        for (const QString& path : std::as_const(opened_))
            send(mci_command("close", path));
    }

    bool play(const QString& path) override
    {
        if (!mci_quotable(path) || send(mci_command("play", path)) != 0)
            return false;
        opened_.insert(path);
        return true;
    }
    bool close(const QString& path) override
    {
        if (!mci_quotable(path))
            return false;
        // Forgotten before the result is known: a close that fails here is not repeated by the
        // destructor.
        opened_.remove(path);
        return send(mci_command("close", path)) == 0;
    }
    TrackMode mode(const QString& path) override
    {
        QByteArray answer(mci_answer_capacity, ' ');
        // A failed query leaves the mode empty, which ends as none, like an answer that is neither
        // of the two words compared below.
        const QString mode = status(path, "mode", answer) ? read_mci_mode(answer) : QString();
        if (mode == QLatin1String("STOPPED"))
            return TrackMode::stopped;
        return mode == QLatin1String("PLAYING") ? TrackMode::playing : TrackMode::none;
    }
    double position(const QString& path) override { return number(path, "position"); }
    double length(const QString& path) override { return number(path, "length"); }

private:
    static int send(const QString& command, QByteArray* answer = nullptr)
    {
        return mci_send(wide_text(command), answer != nullptr ? answer->data() : nullptr,
            answer != nullptr ? unsigned(answer->size()) : 0);
    }
    static bool status(const QString& path, const char* item, QByteArray& answer)
    {
        return mci_quotable(path) && send(mci_status(path, item), &answer) == 0;
    }
    static double number(const QString& path, const char* item)
    {
        QByteArray answer(mci_answer_capacity, '\0');
        return status(path, item, answer) ? read_mci_number(answer) : 0;
    }

    QSet<QString> opened_;
};

} // namespace

std::unique_ptr<MediaControl> make_media_control()
{
    return std::make_unique<MciMediaControl>();
}

} // namespace kalv::platform
