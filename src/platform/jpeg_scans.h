#pragma once
// A progressive JPEG makes the decoder pass over the whole picture once per scan: a small, valid
// file with thousands of scans holds the window for seconds to minutes, and again at every
// reload. Such a file is refused by its markers alone, before any decoding.

#include "platform.h"

#include <QByteArrayView>

namespace kalv::platform {

// Work allowed per picture: 20 passes over the largest picture allowed; never more than 500
// scans, however small the picture. A camera's or a game's progressive JPEG has about 10.
inline constexpr qint64 max_scan_pixels = 20 * max_picture_pixels;
inline constexpr int max_scans = 500;

// True for a JPEG whose scans, counted up to the first one past the allowance, would take more
// decoding work than allowed. False for anything that is not a JPEG.
bool too_many_scans(QByteArrayView data);

// True for a JPEG whose frame is progressive: its decoder holds the coefficients of the whole
// picture until the last scan.
bool progressive_jpeg(QByteArrayView data);

} // namespace kalv::platform
