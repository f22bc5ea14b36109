#pragma once
// Baseline JPEGs laid out as asked, written through libjpeg: its chroma sampling, restart markers.

#include <QByteArray>
#include <QImage>

namespace kalv::test {

// `image` at quality 90 with its chroma sampled `h_samp` x `v_samp` times more coarsely than its
// brightness (1 x 1: 4:4:4, 2 x 2: 4:2:0), a restart marker every `restart_rows` rows of blocks
// (0: none); grey when `grey`.
QByteArray baseline_jpeg(
    const QImage& image, int h_samp, int v_samp, int restart_rows = 0, bool grey = false);

} // namespace kalv::test
