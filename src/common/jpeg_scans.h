#pragma once
// A progressive JPEG makes the decoder pass over the whole picture once per scan: a small, valid
// file with thousands of scans holds the window for seconds to minutes, and again at every
// reload. Such a file is refused by its markers alone, before any decoding.

#include <QByteArrayView>

namespace kalv {

// Decoding work allowed for one picture: the pixels of all its scans together, and its scans
// however small the picture.
struct ScanAllowance {
    qint64 pixels = 0;
    int scans = 0;
};

// True for a JPEG whose scans, counted up to the first one past the allowance, would take more
// decoding work than allowed. False for anything that is not a JPEG.
bool too_many_scans(QByteArrayView data, ScanAllowance allowance);

// True for a JPEG whose frame is progressive: its decoder holds the coefficients of the whole
// picture until the last scan.
bool progressive_jpeg(QByteArrayView data);

} // namespace kalv
