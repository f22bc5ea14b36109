#include "pictures.h"

#include "jpeg_scans.h"
#include "regular_file.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#ifdef KALV_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace kalv::platform {

namespace {

// Work allowed per picture: 20 passes over the largest picture allowed; never more than 500
// scans, however small the picture. A camera's or a game's progressive JPEG has about 10.
constexpr ScanAllowance jpeg_scan_allowance{.pixels = 20 * max_picture_pixels, .scans = 500};

constexpr qint64 max_file_bytes = 256LL * 1024 * 1024;

bool plausible_size(qint64 width, qint64 height, qint64 max_pixels)
{
    return width > 0 && height > 0 && width * height <= max_pixels;
}

QImage load_with_qt(const QByteArray& data, qint64 max_pixels, QSize* natural, const DecodeAdmission& admit)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(int(std::max<qint64>(1, max_pixels * 4 / (1024 * 1024))));
    const QSize size = reader.size();
    if (size.isValid() && !plausible_size(size.width(), size.height(), max_pixels))
        return {};
    if (size.isValid())
        *natural = size;
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    if (admit && !admit(bytes, bytes))
        return {};
    QImage image = reader.read();
    if (image.isNull() || !plausible_size(image.width(), image.height(), max_pixels))
        return {};
    return image;
}

#ifdef KALV_HAVE_TURBOJPEG

#ifdef Q_OS_UNIX
// From 16 MiB on (a 4K picture is 32) a picture has a mapping of its own, handed back to the
// system the moment the picture goes. From the C library's heap, where each decoding thread has
// its own, freed pictures stayed held: glibc raises its mapping threshold to the size of the last
// large block freed, and then keeps such blocks in the thread's heap.
constexpr qsizetype own_mapping_bytes = 16 * 1024 * 1024;

struct Mapping {
    void* start;
    std::size_t bytes;
};

QImage picture_buffer(int width, int height)
{
    const qsizetype line = qsizetype(width) * 4;
    const auto bytes = std::size_t(line) * std::size_t(height);
    if (qsizetype(bytes) < own_mapping_bytes)
        return QImage(width, height, QImage::Format_RGB32);
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return {};
    return QImage(
        static_cast<uchar*>(start), width, height, line, QImage::Format_RGB32,
        [](void* info) {
            const auto* mapping = static_cast<Mapping*>(info);
            munmap(mapping->start, mapping->bytes);
            delete mapping;
        },
        new Mapping{start, bytes});
}
#else
QImage picture_buffer(int width, int height)
{
    // The system's heap hands large blocks back as they are freed.
    return QImage(width, height, QImage::Format_RGB32);
}
#endif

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
// The smallest reduction that turbojpeg decodes straight in the DCT at full speed and that still
// covers `at_least`; the other factors it offers decode slower than the whole picture.
tjscalingfactor reduction_for(int width, int height, QSize at_least)
{
    tjscalingfactor chosen{1, 1};
    if (at_least.isEmpty())
        return chosen;
    for (const int denom : {2, 4, 8}) {
        const tjscalingfactor factor{1, denom};
        if (TJSCALED(width, factor) < at_least.width() || TJSCALED(height, factor) < at_least.height())
            break;
        chosen = factor;
    }
    return chosen;
}

// Bytes of coefficients per pixel a progressive decode holds for the whole picture: two per
// sample, of each component at its sampling.
qint64 coefficient_bytes(qint64 pixels, int subsampling)
{
    switch (subsampling) {
    case TJSAMP_444:
        return pixels * 6;
    case TJSAMP_422:
    case TJSAMP_440:
        return pixels * 4;
    case TJSAMP_GRAY:
        return pixels * 2;
    default:
        return pixels * 3;
    }
}

std::optional<QImage> load_with_turbojpeg(const QByteArray& data, qint64 max_pixels, QSize at_least,
    bool& reduced, QSize* natural, const DecodeAdmission& admit)
{
    // A fresh decoder each time: one that has failed on a damaged file can fail on the next good one.
    const Decompressor dec;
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
    if (!plausible_size(width, height, max_pixels))
        return QImage();
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return std::nullopt;
    *natural = QSize(width, height);
    const tjscalingfactor factor = reduction_for(width, height, at_least);
    reduced = factor.denom != 1;
    const qint64 pixels = qint64(width) * height;
    const qint64 picture_bytes = qint64(TJSCALED(width, factor)) * TJSCALED(height, factor) * 4;
    const qint64 decoding
        = picture_bytes + (progressive_jpeg(data) ? coefficient_bytes(pixels, subsampling) : 0);
    if (admit && !admit(picture_bytes, decoding))
        return QImage();
    QImage image = picture_buffer(TJSCALED(width, factor), TJSCALED(height, factor));
    if (image.isNull())
        return QImage();
    // turbojpeg picks its scale from the size asked for: the reduced one.
    if (tjDecompress2(dec.handle, bytes, size, image.bits(), image.width(), int(image.bytesPerLine()),
            image.height(), TJPF_BGRX, 0)
        != 0) {
        // A warning (a truncated or slightly damaged file) still leaves a usable picture.
        if (tjGetErrorCode(dec.handle) != TJERR_WARNING)
            return std::nullopt;
    }
    return image;
}

#endif

} // namespace

Picture read_picture(const QString& path, QSize at_least, const DecodeAdmission& admit)
{
    QFile file;
    if (!open_regular_file(file, path) || file.size() > max_file_bytes)
        return {};
    Picture picture;
#ifdef Q_OS_UNIX
    struct stat st { };
    if (fstat(file.handle(), &st) == 0)
        picture.stamp = stamp_of(st);
#else
    picture.stamp = file_stamp(path);
#endif
    const std::optional<QByteArray> data = read_start(file, max_file_bytes);
    if (data)
        picture.image
            = decode_picture(*data, max_picture_pixels, at_least, &picture.reduced, &picture.natural, admit);
    return picture;
}

QImage load_picture(const QString& path)
{
    return read_picture(path).image;
}

QImage decode_picture(const QByteArray& data, qint64 max_pixels, QSize at_least, bool* reduced,
    QSize* natural, const DecodeAdmission& admit)
{
    if (reduced != nullptr)
        *reduced = false;
    QSize size;
    if (natural == nullptr)
        natural = &size;
    *natural = QSize();
    if (too_many_scans(data, jpeg_scan_allowance))
        return {};
    bool smaller = false;
    QImage image;
#ifdef KALV_HAVE_TURBOJPEG
    if (std::optional<QImage> decoded
        = load_with_turbojpeg(data, max_pixels, at_least, smaller, natural, admit))
        image = std::move(*decoded);
    else
#endif
        image = load_with_qt(data, max_pixels, natural, admit);
    if (reduced != nullptr)
        *reduced = smaller && !image.isNull();
    return image;
}

QImage read_own_picture(const QString& path, const char* format)
{
    QImageReader reader(path, format);
    // Left to detect, the reader would load every plugin to ask it about the named format.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace kalv::platform
