#pragma once
// Valid progressive JPEGs with as many scans as asked: each scan is cheap to store (an AC band of
// one component, coded at a coarse bit level, is mostly end-of-band runs) but every one makes a
// decoder pass over the whole picture again.

#include <QByteArray>

namespace kalv::test {

// The most scans `many_scans_jpeg` can make: one DC scan, then 11 bit levels of each of the 63 AC
// coefficients of each of the 3 components.
inline constexpr int max_progressive_scans = 1 + 3 * 63 * 11;

// A colour picture of `width` × `height` with `scans` scans (1 to max_progressive_scans), which
// libjpeg decodes without a warning.
QByteArray many_scans_jpeg(int width, int height, int scans);

} // namespace kalv::test
