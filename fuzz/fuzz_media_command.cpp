// The media-control command parser behind the Linux backend (no device is touched): whatever the
// text, it accepts exactly `verb "path"` or `status "path" item` with one blank between the parts,
// ASCII keywords in any case, and a path with neither a quote nor a control character. The answer
// buffer rule: NUL-terminated within its size, a cut copy of the text.

#include "check.h"
#include "media_command.h"

#include <cstddef>
#include <cstdint>

using namespace kalv::platform;

namespace {

QString verb_text(MediaVerb verb)
{
    switch (verb) {
    case MediaVerb::Play:
        return QStringLiteral("play");
    case MediaVerb::Close:
        return QStringLiteral("close");
    case MediaVerb::Status:
        return QStringLiteral("status");
    }
    return {};
}

QString item_text(MediaItem item)
{
    switch (item) {
    case MediaItem::None:
        return {};
    case MediaItem::Mode:
        return QStringLiteral(" mode");
    case MediaItem::Position:
        return QStringLiteral(" position");
    case MediaItem::Length:
        return QStringLiteral(" length");
    }
    return {};
}

bool equal_ignoring_ascii_case(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

void check_command(QStringView command)
{
    const std::optional<MediaCommand> parsed = parse_media_command(command);
    if (!parsed)
        return;
    KALV_FUZZ_CHECK(!parsed->path.isEmpty());
    for (const QChar c : parsed->path)
        KALV_FUZZ_CHECK(c != u'"' && c.unicode() >= 0x20);
    KALV_FUZZ_CHECK((parsed->verb == MediaVerb::Status) == (parsed->item != MediaItem::None));
    // Nothing but the canonical text, keywords aside in their letter case, is accepted.
    const QString verb = verb_text(parsed->verb);
    const QString item = item_text(parsed->item);
    const QString canonical = verb + QStringLiteral(" \"") + parsed->path + u'"' + item;
    KALV_FUZZ_CHECK(command.size() == canonical.size());
    KALV_FUZZ_CHECK(equal_ignoring_ascii_case(command.first(verb.size()), verb));
    KALV_FUZZ_CHECK(command.sliced(verb.size(), parsed->path.size() + 3)
        == canonical.sliced(verb.size(), parsed->path.size() + 3));
    KALV_FUZZ_CHECK(equal_ignoring_ascii_case(command.last(item.size()), item));
    KALV_FUZZ_CHECK(parse_media_command(canonical) == parsed);
}

void check_answer(qsizetype capacity, QByteArrayView text)
{
    QByteArray answer(capacity, '#');
    write_answer(answer, text);
    KALV_FUZZ_CHECK(answer.size() == capacity);
    if (capacity == 0)
        return;
    const qsizetype length = qstrnlen(answer.constData(), size_t(capacity));
    KALV_FUZZ_CHECK(length < capacity);
    const qsizetype copied = std::min(text.size(), capacity - 1);
    KALV_FUZZ_CHECK(QByteArrayView(answer.constData(), copied) == text.first(copied));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte sizes the answer buffer, the rest is the command.
    if (size < 1)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    check_command(QString::fromUtf8(bytes));
    check_answer(data[0], bytes);
    return 0;
}
