#include "leading_number.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace kalv {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Beyond the range of a double: which side decides only whether it is huge or tiny.
double extreme_value(const std::string& mantissa, long long exponent)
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

// Walks the text the way the rules read it: `at` is the next character that counts.
class NumberText {
public:
    NumberText(QStringView text, const NumberRules& rules)
        : text_(text)
        , rules_(rules)
    {
        at = skip_blanks(0);
    }

    // The character at `pos` if it is ASCII, else NUL: no other character is part of a number.
    char ascii(qsizetype pos) const
    {
        return pos < text_.size() && text_[pos].unicode() < 0x80 ? char(text_[pos].unicode()) : '\0';
    }
    // The position after `pos`, past the blanks the rules allow inside a number.
    qsizetype after(qsizetype pos) const { return rules_.blanks_inside ? skip_blanks(pos + 1) : pos + 1; }
    void take()
    {
        end = at + 1;
        at = after(at);
    }
    // Takes the digits at `at` into `into`; how many there were.
    qsizetype take_digits(std::string& into)
    {
        qsizetype count = 0;
        for (; is_digit(ascii(at)); ++count) {
            into += ascii(at);
            take();
        }
        return count;
    }

    qsizetype at = 0;
    qsizetype end = 0; // just after the last character taken

private:
    qsizetype skip_blanks(qsizetype pos) const
    {
        while (pos < text_.size() && rules_.blanks.contains(text_[pos]))
            ++pos;
        return pos;
    }

    QStringView text_;
    const NumberRules& rules_;
};

} // namespace

LeadingNumber read_leading_number(QStringView text, const NumberRules& rules)
{
    NumberText in(text, rules);
    const auto is_sign = [](char c) { return c == '+' || c == '-'; };
    const bool negative = in.ascii(in.at) == '-';
    if (is_sign(in.ascii(in.at)))
        in.take();
    std::string mantissa;
    qsizetype digits = in.take_digits(mantissa);
    if (in.ascii(in.at) == '.') {
        mantissa += '.';
        in.take();
        digits += in.take_digits(mantissa);
    }
    if (digits == 0)
        return {};

    // An "e" without digits after it is not part of the number.
    long long exponent = 0;
    if (const char e = in.ascii(in.at); e == 'e' || e == 'E') {
        qsizetype next = in.after(in.at);
        const bool exponent_negative = in.ascii(next) == '-';
        if (is_sign(in.ascii(next)))
            next = in.after(next);
        if (is_digit(in.ascii(next))) {
            in.at = next;
            std::string exponent_digits;
            in.take_digits(exponent_digits);
            // Capped far beyond any double either way, so it cannot overflow.
            for (const char d : exponent_digits)
                exponent = std::min(exponent * 10 + (d - '0'), 1'000'000'000LL);
            if (exponent_negative)
                exponent = -exponent;
        }
    }

    // from_chars never looks at the locale.
    const std::string number = mantissa + 'e' + std::to_string(exponent);
    double value = 0;
    const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (rules.beyond_range == BeyondRange::Zero)
            return {0, in.end};
        value = extreme_value(mantissa, exponent);
    }
    return {negative ? -value : value, in.end};
}

} // namespace kalv
