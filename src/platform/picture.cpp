/*
 * Turns a picture file, or bytes already in memory, into a QImage, with a null image as the one
 * sign of failure. Loading from a path limits the file's size, reads it and hands the bytes to the
 * decoding step. That step checks the JPEG scans first, then tries turbojpeg where it is built in,
 * and falls back to Qt's readers. Both decoders hold the picture to the same pixel limit.
 */
#include "jpeg_scans.h"
#include "platform.h"
#include "regular_file.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>

#ifdef KALV_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace kalv::platform {

namespace {

constexpr qint64 max_file_bytes = 256LL * 1024 * 1024;

// Taking 64-bit arguments keeps the product of two int dimensions from overflowing.
bool plausible_size(qint64 width, qint64 height, qint64 max_pixels)
{
    return width > 0 && height > 0 && width * height <= max_pixels;
}

QImage load_with_qt(const QByteArray& data, qint64 max_pixels)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The limit is in MiB at 4 bytes a pixel: 100,000,000 pixels give 381. It stays at least 1
    // because Qt takes 0 as no limit.
    reader.setAllocationLimit(int(std::max<qint64>(1, max_pixels * 4 / (1024 * 1024))));
    const QSize size = reader.size();
    if (size.isValid() && !plausible_size(size.width(), size.height(), max_pixels))
        return {};
    QImage image = reader.read();
    // Checked again on the decoded image, since a format may not report its size beforehand.
    if (image.isNull() || !plausible_size(image.width(), image.height(), max_pixels))
        return {};
    return image;
}

#ifdef KALV_HAVE_TURBOJPEG

struct Decompressor {
    tjhandle handle = tjInitDecompress();
    ~Decompressor()
    {
        if (handle != nullptr)
            tjDestroy(handle);
    }
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Decodes straight into the buffer Qt paints from (RGB32 is B, G, R, 0xFF in memory), so there
// is no second pass over the pixels. An empty optional means "not a JPEG turbojpeg can read".
std::optional<QImage> load_with_turbojpeg(const QByteArray& data, qint64 max_pixels)
{
    // One decoder per thread, reused between calls, as a handle must not be used by two threads at
    // once.
    static thread_local Decompressor dec;
    if (dec.handle == nullptr)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(dec.handle, bytes, size, &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    // A null image, unlike an empty optional, ends the decode: Qt is not tried.
    if (!plausible_size(width, height, max_pixels))
        return QImage();
    // turbojpeg cannot convert these to BGRX, so they go to Qt.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return std::nullopt;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    if (tjDecompress2(
            dec.handle, bytes, size, image.bits(), width, int(image.bytesPerLine()), height, TJPF_BGRX, 0)
        != 0) {
        // A warning (a truncated or slightly damaged file) still leaves a usable picture.
        if (tjGetErrorCode(dec.handle) != TJERR_WARNING)
            return std::nullopt;
    }
    return image;
}

#endif

} // namespace

QImage load_picture(const QString& path)
{
    QFile file;
    if (!open_regular_file(file, path) || file.size() > max_file_bytes)
        return {};
    const std::optional<QByteArray> data = read_start(file, max_file_bytes);
    return data ? decode_picture(*data) : QImage();
}

QImage decode_picture(const QByteArray& data, qint64 max_pixels)
{
    if (too_many_scans(data))
        return {};
#ifdef KALV_HAVE_TURBOJPEG
    // Tests whether the optional holds a value, so a null image inside is returned too.
    if (std::optional<QImage> image = load_with_turbojpeg(data, max_pixels))
        return *image;
#endif
    return load_with_qt(data, max_pixels);
}

} // namespace kalv::platform
