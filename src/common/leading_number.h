#pragma once
// Reading the number a text begins with (a typed interval, the web service's and the media
// control's answers) the same whatever the system's locale.

#include <QStringView>

namespace kalv {

// How the texts that begin with a number differ in reading it: which blanks are passed over
// before it, whether they may also stand inside it ("1 .5" reading 1.5), and what a number beyond
// a double's range gives.
enum class BeyondRange {
    Zero,
    Extreme, // ±infinity for a huge one, ±the smallest step above 0 for a tiny one
};
struct NumberRules {
    QStringView blanks;
    bool blanks_inside = false;
    BeyondRange beyond_range = BeyondRange::Zero;
};
struct LeadingNumber {
    double value = 0;
    qsizetype used = 0; // characters read, the blanks passed over included; 0 when there is none
};
// The decimal number `text` begins with: an optional sign, digits with an optional "." as the
// decimal point (whatever the locale) and an optional exponent, up to the first character that
// cannot continue it. 0 when it begins with no number.
LeadingNumber read_leading_number(QStringView text, const NumberRules& rules);

} // namespace kalv
