#pragma once
// Screenshot-like pictures for the picture benchmarks: smooth shading, shapes and a little noise,
// different per seed, so a JPEG of one costs what a real shot costs to decode.

#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <cstdio>

namespace kalv::bench {

inline QImage shot_image(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(16));
            const int band = ((x / 97 + y / 61 + seed) % 5) * 20;
            line[x] = qRgb((x * 255 / size.width() + noise) & 255, (y * 255 / size.height() + band) & 255,
                (seed * 40 + (x ^ y) / 8 + noise) & 255);
        }
    }
    return image;
}

inline bool save_shot(const QImage& image, const QString& path)
{
    if (image.save(path, "JPEG", 90))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

inline void write_shot(const QString& path, QSize size, int seed)
{
    save_shot(shot_image(size, seed), path);
}

} // namespace kalv::bench
