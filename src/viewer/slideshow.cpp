#include "catalogue.h"
#include "platform.h"
#include "viewer.h"

#include <QInputDialog>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kalv {

namespace {

bool is_blank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool is_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Beyond the range of a double: which side decides only whether it is huge or tiny.
double out_of_range_value(const std::string& mantissa, long long exponent)
{
    const auto point = mantissa.find('.');
    const auto first = mantissa.find_first_not_of("0.");
    long long magnitude = 0;
    if (first != std::string::npos) {
        const auto end = point == std::string::npos ? mantissa.size() : point;
        magnitude
            = first < end ? static_cast<long long>(end - first) : -static_cast<long long>(first - end - 1);
    }
    return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::denorm_min();
}

} // namespace

double slideshow_number(QStringView text, qsizetype* used)
{
    if (used != nullptr)
        *used = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    std::string mantissa;
    qsizetype digits = 0;
    for (; i < n && is_digit(text[i]); ++i, ++digits)
        mantissa += char(text[i].unicode());
    if (i < n && text[i] == u'.') {
        mantissa += '.';
        for (++i; i < n && is_digit(text[i]); ++i, ++digits)
            mantissa += char(text[i].unicode());
    }
    if (digits == 0)
        return 0;
    long long exponent = 0;
    if (i + 1 < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool exponent_negative = false;
        if (text[j] == u'+' || text[j] == u'-')
            exponent_negative = text[j++] == u'-';
        if (j < n && is_digit(text[j])) {
            for (; j < n && is_digit(text[j]); ++j)
                exponent = std::min(exponent * 10 + (text[j].unicode() - u'0'), 1'000'000'000LL);
            if (exponent_negative)
                exponent = -exponent;
            i = j;
        }
    }
    if (used != nullptr)
        *used = i;
    const std::string number = mantissa + 'e' + std::to_string(exponent);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range)
        value = out_of_range_value(mantissa, exponent);
    return negative ? -value : value;
}

double round_half_even(double value)
{
    if (!std::isfinite(value))
        return value;
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction != 0.5)
        return fraction < 0.5 ? below : below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

SlideshowAnswer read_slideshow_answer(const QString& answer)
{
    // An input method may give full-width digits ("５０００").
    const QString text = answer.normalized(QString::NormalizationForm_KC);
    qsizetype used = 0;
    const double leading = slideshow_number(text, &used);
    if (!(leading > 0))
        return {};
    const double rounded = round_half_even(leading);
    if (!QStringView(text).mid(used).trimmed().isEmpty() || rounded < 1 || rounded > 65535)
        return {SlideshowAnswer::Kind::NotAnInterval, 0};
    return {SlideshowAnswer::Kind::Interval, int(rounded)};
}

QString ask_slideshow_interval(QWidget* parent)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, slideshow_title.toString(),
        slideshow_prompt.toString(), QLineEdit::Normal, slideshow_default.toString(), &ok);
    return ok ? answer : QString();
}

void ask_interval_and_start(
    QPointer<ViewerWindow>& viewer_slot, Catalogue& catalogue, const ShotMenu& menu, QWidget* parent)
{
    const SlideshowAnswer answer = read_slideshow_answer(ask_slideshow_interval(parent));
    switch (answer.kind) {
    case SlideshowAnswer::Kind::Refused:
        return;
    case SlideshowAnswer::Kind::NotAnInterval:
        platform::message_box(parent, platform::MessageStyle::Exclamation, slideshow_title.toString(),
            slideshow_interval_message.toString());
        return;
    case SlideshowAnswer::Kind::Interval:
        if (ViewerWindow* viewer = open_viewer(viewer_slot, catalogue, menu))
            viewer->start_slideshow(answer.interval_ms);
        return;
    }
}

} // namespace kalv
