/*
 * Reads a media command strictly from left to right: verb, quoted path, then an item for status
 * alone, giving up with nullopt at the first part that does not fit. A separate helper fills
 * answer buffers.
 */
#include "media_command.h"

#include <algorithm>
#include <cstddef>

namespace kalv::platform {

namespace {

template <typename T> struct Keyword {
    QStringView word;
    T value;
};

constexpr Keyword<MediaVerb> verbs[] = {
    {u"play", MediaVerb::Play},
    {u"close", MediaVerb::Close},
    {u"status", MediaVerb::Status},
};
constexpr Keyword<MediaItem> items[] = {
    {u"mode", MediaItem::Mode},
    {u"position", MediaItem::Position},
    {u"length", MediaItem::Length},
};

template <typename T, std::size_t N>
std::optional<T> find_keyword(QStringView word, const Keyword<T> (&keywords)[N])
{
    for (const Keyword<T>& keyword : keywords) {
        if (word.compare(keyword.word, Qt::CaseInsensitive) == 0)
            return keyword.value;
    }
    return std::nullopt;
}

bool is_valid_path(QStringView path)
{
    return !path.isEmpty()
        && std::none_of(path.begin(), path.end(), [](QChar c) { return c.unicode() < 0x20; });
}

} // namespace

std::optional<MediaCommand> parse_media_command(QStringView command)
{
    const qsizetype blank = command.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    const std::optional<MediaVerb> verb = find_keyword(command.first(blank), verbs);
    QStringView rest = command.sliced(blank + 1);
    if (!verb || !rest.startsWith(u'"'))
        return std::nullopt;
    // The search starts at 1 to pass the opening quote: `"a.mp3" mode` gives 6, so the path is 5
    // characters long and ` mode` remains.
    const qsizetype closing = rest.indexOf(u'"', 1);
    if (closing < 0)
        return std::nullopt;
    MediaCommand parsed{*verb, rest.sliced(1, closing - 1).toString(), MediaItem::None};
    rest = rest.sliced(closing + 1);
    if (!is_valid_path(parsed.path))
        return std::nullopt;

    // Play and close must end at the closing quote; even a trailing blank refuses them.
    if (parsed.verb != MediaVerb::Status)
        return rest.isEmpty() ? std::optional(parsed) : std::nullopt;
    if (!rest.startsWith(u' '))
        return std::nullopt;
    // All text after the one blank must equal a keyword, so a second blank or a trailing word is
    // refused.
    const std::optional<MediaItem> item = find_keyword(rest.sliced(1), items);
    if (!item)
        return std::nullopt;
    parsed.item = *item;
    return parsed;
}

void write_answer(QByteArray& answer, QByteArrayView text)
{
    if (answer.isEmpty())
        return;
    // One byte is kept for the NUL: a 4-byte buffer takes `playing` as `pla`.
    const qsizetype n = std::min(text.size(), answer.size() - 1);
    char* out = std::copy_n(text.data(), n, answer.data());
    *out = '\0';
}

} // namespace kalv::platform
