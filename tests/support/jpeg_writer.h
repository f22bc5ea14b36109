#pragma once
// The one way the test JPEGs are written through libjpeg.

#include <QByteArray>
#include <cstdio>
#include <functional>
#include <jpeglib.h>

namespace kalv::test {

// A JPEG of `width` x `height` pixels with the settings `set_up` makes (after libjpeg's defaults,
// quality 90), its rows from `row`.
QByteArray written_jpeg(int width, int height, J_COLOR_SPACE input, int components,
    const std::function<void(jpeg_compress_struct&)>& set_up,
    const std::function<const JSAMPLE*(unsigned y)>& row);

} // namespace kalv::test
