#pragma once
// The few media-control commands the music code sends, parsed strictly so that no other command
// text can reach the media layer, and the answer-buffer rules both backends share.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace kalv::platform {

enum class MediaVerb { Play, Close, Status };
enum class MediaItem { None, Mode, Position, Length };

struct MediaCommand {
    MediaVerb verb = MediaVerb::Play;
    QString path;
    MediaItem item = MediaItem::None;
    bool operator==(const MediaCommand&) const = default;
};

// `play "P"`, `close "P"` or `status "P" mode|position|length`, one blank between the parts.
// Verbs and items are matched ignoring letter case, as winmm does. Nothing for anything else,
// including an empty path or one holding a quote or a control character.
std::optional<MediaCommand> parse_media_command(QStringView command);

// Error codes numbered as winmm's MCIERR_* values, so both backends report alike.
enum MediaError : int {
    media_unrecognized_command = 261,
    media_invalid_device_name = 263,
    media_cannot_load_driver = 266,
    media_file_not_found = 275,
    media_invalid_file = 296,
};

// Copies `text` into the caller's buffer NUL-terminated, cut to fit; a buffer of size 0 gets nothing.
void write_answer(QByteArray& answer, QByteArrayView text);

} // namespace kalv::platform
