// The version-check answer: whatever the service sends, its leading number is finite, blanks
// (not carriage returns) count nowhere, nothing after the number matters, and a message comes exactly for a
// newer one.

#include "check.h"
#include "web.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromLatin1(answer);
    const double value = kalv::leading_number(text);
    KALV_FUZZ_CHECK(std::isfinite(value));

    QString blanks_removed = text;
    blanks_removed.removeIf([](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; });
    KALV_FUZZ_CHECK(same(kalv::leading_number(blanks_removed), value));
    KALV_FUZZ_CHECK(same(kalv::leading_number(text + QStringLiteral("x9")), value));
    // A carriage return is no blank: it ends the number like any other character.
    KALV_FUZZ_CHECK(same(kalv::leading_number(text + QStringLiteral("\r9")), value));
    if (!blanks_removed.isEmpty() && (blanks_removed[0].isDigit() || blanks_removed[0] == u'.')
        && blanks_removed[0].unicode() < 0x80)
        KALV_FUZZ_CHECK(same(kalv::leading_number(u'-' + text), -value));

    const std::optional<QString> message = kalv::newer_version_message(QStringLiteral("1.03"), answer);
    KALV_FUZZ_CHECK(message.has_value() == (value > 1.03));
    if (message)
        KALV_FUZZ_CHECK(*message
            == QStringLiteral("最新バージョン「") + QString::number(value, 'f', 2)
                + QStringLiteral("」が公開されました"));
    return 0;
}
