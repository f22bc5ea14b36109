#pragma once
// The floor's decode: the file read whole and decoded by libjpeg-turbo into a fresh buffer of
// the painted format, never cleared first.

#include <QFile>
#include <QImage>
#include <turbojpeg.h>

namespace kalv::bench {

using Decompress
    = int (*)(tjhandle, const unsigned char*, unsigned long, unsigned char*, int, int, int, int, int);

inline QImage plain_decode(tjhandle tj, const QString& path, Decompress decompress = tjDecompress2)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, bytes, size, &width, &height, &subsampling, &colorspace) != 0)
        return {};
    auto* pixels = new unsigned char[std::size_t(width) * std::size_t(height) * 4];
    decompress(tj, bytes, size, pixels, width, width * 4, height, TJPF_BGRX, 0);
    return QImage(
        pixels, width, height, width * 4, QImage::Format_RGB32,
        [](void* p) { delete[] static_cast<unsigned char*>(p); }, pixels);
}

} // namespace kalv::bench
