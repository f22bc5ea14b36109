/*
 * Turns what the user types into a slideshow interval and starts the show with it. The text passes
 * from the input box through normalisation, number reading, rounding and a range check, which sort
 * it into refused, not an interval, or an interval. Only the last of these reaches the viewer.
 */
#include "catalogue.h"
#include "desktop.h"
#include "leading_number.h"
#include "viewer.h"

#include <QInputDialog>
#include <cmath>

namespace kalv {

double slideshow_number(QStringView text, qsizetype* used)
{
    // Beyond range reads as huge or tiny, so a typed "1e-400" is answered as no interval rather
    // than ignored like 0.
    const LeadingNumber number
        = read_leading_number(text, {.blanks = u" \t\r\n", .beyond_range = BeyondRange::Extreme});
    if (used != nullptr)
        *used = number.used;
    return number.value;
}

double round_half_even(double value)
{
    if (!std::isfinite(value))
        return value;
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction != 0.5)
        return fraction < 0.5 ? below : below + 1;
    // Only exact halves get here: 0.5 has the even floor 0 and becomes 0, while 65535.5 has the
    // odd floor 65535 and becomes 65536.
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

SlideshowAnswer read_slideshow_answer(const QString& answer)
{
    // An input method may give full-width digits ("５０００").
    const QString text = answer.normalized(QString::NormalizationForm_KC);
    qsizetype used = 0;
    const double leading = slideshow_number(text, &used);
    // The negated test also refuses NaN, which compares false with everything.
    if (!(leading > 0))
        return {};
    const double rounded = round_half_even(leading);
    // The count belongs to the normalised text, so the rest is cut from that and not from the
    // answer: "5000ms" leaves "ms" and is rejected. "0.4" is above 0 but rounds to 0, so it gets
    // the message, where "0" is silently ignored.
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
        platform::message_box(parent, platform::BoxKind::warning, slideshow_title.toString(),
            slideshow_interval_message.toString());
        return;
    case SlideshowAnswer::Kind::Interval:
        // With no viewer open and no shot loaded this gives null, and no slideshow starts.
        if (ViewerWindow* viewer = open_viewer(viewer_slot, catalogue, menu))
            viewer->start_slideshow(answer.interval_ms);
        return;
    }
}

} // namespace kalv
