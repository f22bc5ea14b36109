#pragma once
// Screenshot-like and photo-like pictures for the picture benchmarks, different per seed, so a
// JPEG of one costs what a real shot costs to decode.

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <turbojpeg.h>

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

// A photo-like picture: `colour` under a soft light across it, with a fine wavy texture and grain,
// so that its JPEG (quality 88, 4:2:0, as save_photo writes it) is as large as a photo's and as
// costly to decode: 767 KB at 1920x1080, 3.0 MB at 3840x2160. The mean over any patch of a couple
// of dozen pixels, or of the picture scaled down, stays within some 15 levels of `colour`.
inline QImage photo_image(QSize size, QRgb colour, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double light = 12.0 * (double(x) / size.width() + double(y) / size.height() - 1.0);
            const double texture = 30.0 * std::sin(x * 0.7 + 2.1 * std::sin(y * 0.13 + seed))
                * std::cos(y * 0.55 + 1.7 * std::sin(x * 0.09 + seed));
            const auto channel = [&](int base) {
                const int grain = int(random.bounded(41)) - 20;
                return std::clamp(int(std::lround(base + light + texture)) + grain, 0, 255);
            };
            line[x] = qRgb(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)));
        }
    }
    return image;
}

// Written as cameras and games write their shots: baseline JPEG, quality 88, 4:2:0 chroma.
inline bool save_photo(const QImage& image, const QString& path)
{
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool made = handle != nullptr
        && tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
               TJPF_BGRX, &jpeg, &size, TJSAMP_420, 88, 0)
            == 0;
    QFile file(path);
    const bool written = made && file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(jpeg), qint64(size)) == qint64(size);
    tjFree(jpeg);
    if (handle != nullptr)
        tjDestroy(handle);
    if (!written)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return written;
}

} // namespace kalv::bench
