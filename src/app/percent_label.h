#pragma once

#include <QLabel>

namespace kalv {

// The music's remaining share, "##0.0%", in a box 9 pixels high at scale 1. A font at that size
// smooths or hints its digits into blobs ("8" reads as "3"), so the label draws them from a
// 5 × 7 pixel font of its own, cell by cell on the screen's whole pixels, as large as the box
// allows less a pixel at its right and bottom edges, where the strip's frame lines lie.
class PercentLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kalv
