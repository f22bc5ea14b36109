// The list text of arbitrary names: the zero-filled number and the bar, then at most two
// characters per piece; never half a character, and nothing but characters 9-14 and 16-21 of the
// name shows.

#include "catalogue.h"
#include "check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Three bytes pick the index: far past a list's 32767 entries, short of int's limit.
    if (size < 3)
        return 0;
    const int index = data[0] | data[1] << 8 | data[2] << 16;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    const QString text = kalv::shot_entry_text(index, name);

    const QString number = QStringLiteral("%1|").arg(index + 1, 4, 10, QLatin1Char('0'));
    KALV_FUZZ_CHECK(text.startsWith(number));
    KALV_FUZZ_CHECK(text.size() - number.size() <= 6 * 2 * 2 + 5);
    KALV_FUZZ_CHECK(text.isValidUtf16());

    // Character 15 and everything after character 21 are not shown.
    QList<uint> characters = name.toUcs4();
    if (characters.size() >= 15)
        characters[14] = characters[14] == U'z' ? U'y' : U'z';
    if (characters.size() >= 21) {
        characters.resize(21);
        characters.append(U'😀');
    }
    const QString variant
        = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), characters.size());
    KALV_FUZZ_CHECK(kalv::shot_entry_text(index, variant) == text);
    return 0;
}
