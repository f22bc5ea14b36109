// The slideshow's typed interval: whatever is typed, the leading number lies within the
// characters it reports as read, nothing after them changes it, the rounding goes halfway cases to
// the even neighbour, and an answer taken as an interval is a whole number from 1 to 65535 with
// nothing but blanks around it.

#include "check.h"
#include "viewer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace kalv;

namespace {

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool same(const SlideshowAnswer& a, const SlideshowAnswer& b)
{
    return a.kind == b.kind && a.interval_ms == b.interval_ms;
}

void check_rounding(double value)
{
    if (!std::isfinite(value))
        return;
    const double rounded = round_half_even(value);
    KALV_FUZZ_CHECK(rounded == std::floor(rounded));
    KALV_FUZZ_CHECK(std::fabs(rounded - value) <= 0.5);
    if (std::fabs(rounded - value) == 0.5)
        KALV_FUZZ_CHECK(std::fmod(rounded, 2.0) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    qsizetype used = -1;
    const double value = slideshow_number(answer, &used);
    KALV_FUZZ_CHECK(used >= 0 && used <= answer.size());
    KALV_FUZZ_CHECK(value == 0 || used > 0);
    qsizetype used_again = -1;
    KALV_FUZZ_CHECK(same(slideshow_number(QStringView(answer).first(used), &used_again), value));
    KALV_FUZZ_CHECK(used_again == used);
    KALV_FUZZ_CHECK(same(slideshow_number(answer + QStringLiteral("x9")), value));
    check_rounding(value);

    const SlideshowAnswer read = read_slideshow_answer(answer);
    const QString text = answer.normalized(QString::NormalizationForm_KC);
    const double leading = slideshow_number(text);
    switch (read.kind) {
    case SlideshowAnswer::Kind::Refused:
        KALV_FUZZ_CHECK(!(leading > 0));
        KALV_FUZZ_CHECK(read.interval_ms == 0);
        break;
    case SlideshowAnswer::Kind::NotAnInterval:
        KALV_FUZZ_CHECK(leading > 0);
        KALV_FUZZ_CHECK(read.interval_ms == 0);
        break;
    case SlideshowAnswer::Kind::Interval:
        KALV_FUZZ_CHECK(read.interval_ms >= 1 && read.interval_ms <= 65535);
        KALV_FUZZ_CHECK(read.interval_ms == round_half_even(leading));
        break;
    }
    // Blanks around the answer change nothing.
    KALV_FUZZ_CHECK(same(read_slideshow_answer(QStringLiteral(" ") + answer + QStringLiteral(" \t")), read));
    return 0;
}
