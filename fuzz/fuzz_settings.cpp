// The settings file's first item: whatever the file holds, reading it gives the first line's
// item, cut where the sequential-input rules say, and nothing only for an empty file.

#include "check.h"
#include "files.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> item = kalv::platform::parse_first_item(content);
    KALV_FUZZ_CHECK(item.has_value() == !content.isEmpty());
    if (!item)
        return 0;

    qsizetype line_end = 0;
    while (line_end < content.size() && content[line_end] != '\r' && content[line_end] != '\n')
        ++line_end;
    const QByteArray first_line = content.left(line_end);
    KALV_FUZZ_CHECK(QString::fromLocal8Bit(first_line).contains(*item));

    qsizetype start = 0;
    while (start < line_end && (content[start] == ' ' || content[start] == '\t'))
        ++start;
    const bool quoted = start < line_end && content[start] == '"';
    if (quoted) {
        KALV_FUZZ_CHECK(!item->contains(QLatin1Char('"')));
    } else {
        KALV_FUZZ_CHECK(!item->contains(QLatin1Char(',')));
        KALV_FUZZ_CHECK(!item->startsWith(QLatin1Char(' ')) && !item->startsWith(QLatin1Char('\t')));
        KALV_FUZZ_CHECK(!item->endsWith(QLatin1Char(' ')) && !item->endsWith(QLatin1Char('\t')));
    }
    return 0;
}
