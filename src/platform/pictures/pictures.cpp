#include "pictures.h"

#include "jpeg_scans.h"
#include "regular_file.h"
#include "stretch.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#ifdef KALV_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#ifdef KALV_HAVE_LIBJPEG
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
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

// A picture decoded for a box, to be made smaller to it as it is decoded.
struct Bands {
    const SecondThread& second;
    QSize box;
    QImage fitted; // the picture at the box's size, when made so as it was decoded
};

// Whether the picture, decoded, is made smaller to fit `box`, and how.
bool fits_by_shrinking(const QImage& picture, QSize box)
{
    return !box.isEmpty() && picture.size() != box
        && (picture.width() > box.width() || picture.height() > box.height());
}

bool halved_first(QSize picture, QSize box)
{
    return picture.width() > 2 * box.width() && picture.height() > 2 * box.height();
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

#ifdef KALV_HAVE_LIBJPEG

// Whether a picture of `decoded` pixels is made smaller to `box` by averaging alone, so the rows of
// the box's picture can be made as soon as the picture's rows they average are decoded.
bool shrinks_while_decoded(QSize decoded, QSize box)
{
    return !box.isEmpty() && decoded != box && box.width() <= decoded.width()
        && box.height() <= decoded.height() && !halved_first(decoded, box);
}

// libjpeg's decompressor, its errors a jump back to the last setjmp on `jump`, its warnings (a
// truncated or slightly damaged file) kept quiet.
struct Decompression {
    Decompression()
    {
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit
            = [](j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); };
        errors.manager.output_message = [](j_common_ptr) {};
    }
    ~Decompression()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    // The header of `data` read; called after setjmp on `jump`.
    void read_header(const QByteArray& data)
    {
        jpeg_create_decompress(&info);
        created = true;
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
            static_cast<unsigned long>(data.size()));
        jpeg_read_header(&info, TRUE);
    }
    std::jmp_buf& jump() { return errors.jump; }
    // After the last row: the rest of the file read.
    bool finish()
    {
        if (setjmp(errors.jump) != 0)
            return false;
        jpeg_finish_decompress(&info);
        return true;
    }

    struct Errors {
        jpeg_error_mgr manager; // first: libjpeg hands it back as the whole
        std::jmp_buf jump;
    };
    jpeg_decompress_struct info{};
    Errors errors{};
    bool created = false;
};

// Rows of a JPEG decoded by libjpeg with the settings turbojpeg decodes with, into a BGRX picture.
// Its calls give false once the decoder failed; a warning (a truncated or slightly damaged file)
// leaves the rows decoded as turbojpeg leaves them.
class RowDecoder {
public:
    // Started at `factor`, for a picture of `size`; false also for one read in several scans.
    bool start(const QByteArray& data, tjscalingfactor factor, QSize size)
    {
        if (setjmp(libjpeg_.jump()) != 0)
            return false;
        libjpeg_.read_header(data);
        if (jpeg_has_multiple_scans(&libjpeg_.info))
            return false;
        libjpeg_.info.out_color_space = JCS_EXT_BGRX;
        libjpeg_.info.scale_num = unsigned(factor.num);
        libjpeg_.info.scale_denom = unsigned(factor.denom);
        jpeg_start_decompress(&libjpeg_.info);
        return int(libjpeg_.info.output_width) == size.width()
            && int(libjpeg_.info.output_height) == size.height();
    }
    bool skip(int rows)
    {
        if (setjmp(libjpeg_.jump()) != 0)
            return false;
        return int(jpeg_skip_scanlines(&libjpeg_.info, JDIMENSION(rows))) == rows;
    }
    int next_row() const { return int(libjpeg_.info.output_scanline); }
    // The rows from the decoder's up to `to`, row y into line y % `lines` from `bits` on.
    bool read(uchar* bits, qsizetype line, int lines, int to)
    {
        if (setjmp(libjpeg_.jump()) != 0)
            return false;
        while (int(libjpeg_.info.output_scanline) < to) {
            JSAMPROW row = bits + line * (int(libjpeg_.info.output_scanline) % lines);
            jpeg_read_scanlines(&libjpeg_.info, &row, 1);
        }
        return true;
    }
    // After the last row: the rest of the file read as turbojpeg reads it.
    bool finish() { return libjpeg_.finish(); }

private:
    Decompression libjpeg_;
};

// Rows of the box's picture decoded and made smaller a few rows of the picture at a time: the
// whole picture is never written out, and the rows being averaged stay in the cache.
class ShrinkingDecode {
public:
    ShrinkingDecode(const Shrink& shrink, QSize decoded)
        : shrink_(shrink)
        , rows_(shrink.most_source_rows())
        , line_((qsizetype(decoded.width()) * 4 + 15) / 16 * 16)
        , window_(std::size_t(line_ * rows_ + 32))
    {
    }
    bool start(const QByteArray& data, tjscalingfactor factor, QSize decoded)
    {
        return decoder_.start(data, factor, decoded);
    }
    // Rows [from, to) of the box's picture, row r at `bits` + r * `line`, the decoder at or before
    // the first row they are made from.
    bool rows(uchar* bits, qsizetype line, int from, int to)
    {
        if (from < to && decoder_.next_row() < shrink_.first_source_row(from)
            && !decoder_.skip(shrink_.first_source_row(from) - decoder_.next_row()))
            return false;
        // libjpeg-turbo writes a row that starts on 16 bytes with stores that pass the cache by
        // (for a whole picture, read much later); one a pixel off that stays in the cache.
        uchar* const first
            = window_.data() + (16 - reinterpret_cast<std::uintptr_t>(window_.data()) % 16) % 16 + 4;
        std::vector<const uchar*> lines;
        for (int row = from; row < to; ++row) {
            const int last = shrink_.last_source_row(row);
            if (!decoder_.read(first, line_, rows_, last + 1))
                return false;
            lines.clear();
            for (int y = shrink_.first_source_row(row); y <= last; ++y)
                lines.push_back(first + line_ * (y % rows_));
            shrink_.row(lines.data(), row, bits + line * row, scratch_);
        }
        return true;
    }
    // After the last row of the picture.
    bool finish() { return decoder_.finish(); }

private:
    const Shrink& shrink_;
    int rows_;
    qsizetype line_; // a multiple of 16 bytes, so every row is off by the first one's pixel
    std::vector<uchar> window_;
    RowDecoder decoder_;
    std::vector<uchar> scratch_;
};

// The averaging of a plane, made once for the shots of one size, which most folders hold.
std::shared_ptr<const PlaneShrink> plane_shrink(
    QSize picture, QSize factor, PlaneShrink::Smoothing smoothing, QSize box)
{
    struct Made {
        QSize picture;
        QSize factor;
        bool across;
        bool down;
        QSize box;
        std::shared_ptr<const PlaneShrink> shrink;
    };
    struct Cache {
        std::mutex mutex;
        std::vector<Made> made;
    };
    // Never destroyed: a decode may still run as the program ends.
    static Cache& cache = *new Cache;
    const std::lock_guard lock(cache.mutex);
    std::vector<Made>& made = cache.made;
    for (const Made& one : made)
        if (one.picture == picture && one.factor == factor && one.across == smoothing.across
            && one.down == smoothing.down && one.box == box)
            return one.shrink;
    // A few: the preview's box at each scale, a shot's luma and chroma.
    if (made.size() >= 8)
        made.erase(made.begin());
    made.push_back(Made{picture, factor, smoothing.across, smoothing.down, box,
        std::make_shared<const PlaneShrink>(picture, factor, smoothing, box)});
    return made.back().shrink;
}

// A JPEG of luma and chroma, or grey, decoded into its planes as libjpeg holds them before it
// upsamples the chroma and converts the colours, each plane averaged straight into the box and
// only the box's pixels converted: those passes over the whole picture are a large part of a decode.
// Each chroma sample counts where the decode would have spread it; only the rounding and the cut
// at the levels' ends fall elsewhere: a preview differs from one made of the converted picture by
// less than half a level on average.
class PlanesDecode {
public:
    enum class Outcome { decoded, failed, unsuited };

    // Unsuited: read in several scans, in other colours, or with chroma sampled at no whole
    // fraction of the picture.
    Outcome decode(const QByteArray& data, tjscalingfactor factor, QSize decoded, QImage& fitted)
    {
        const Outcome started = start(data, factor, decoded);
        if (started != Outcome::decoded)
            return started;
        if (!lay_out(decoded, fitted.size()))
            return Outcome::unsuited;
        const int width = fitted.width();
        std::vector<std::int16_t> box(std::size_t(width) * planes_.size());
        std::vector<const uchar*> lines;
        std::vector<uchar> scratch;
        for (int row = 0; row < fitted.height(); ++row) {
            while (needed_reads(row) > reads_)
                if (!read())
                    return Outcome::failed;
            for (std::size_t c = 0; c < planes_.size(); ++c) {
                const Plane& plane = planes_[c];
                lines.clear();
                for (int y = plane.shrink->first_source_row(row); y <= plane.shrink->last_source_row(row);
                     ++y)
                    lines.push_back(plane.row(y, reads_in_window_));
                plane.shrink->row(lines.data(), row, box.data() + c * std::size_t(width), scratch);
            }
            uchar* const out = fitted.bits() + fitted.bytesPerLine() * row;
            if (planes_.size() == 1)
                bgrx_from_grey(box.data(), out, width);
            else
                bgrx_from_ycbcr(
                    box.data(), box.data() + width, box.data() + 2 * std::size_t(width), out, width);
        }
        while (libjpeg_.info.output_scanline < libjpeg_.info.output_height)
            if (!read())
                return Outcome::failed;
        return libjpeg_.finish() ? Outcome::decoded : Outcome::failed;
    }

private:
    // One component's plane: the last few reads' rows of it, in turn.
    struct Plane {
        std::shared_ptr<const PlaneShrink> shrink;
        int rows_a_read;
        qsizetype line;
        std::vector<uchar> window;
        std::vector<JSAMPROW> rows; // the next read's
        const uchar* row(int y, int reads) const
        {
            const int slot = y / rows_a_read % reads;
            return window.data() + line * (qsizetype(slot) * rows_a_read + y % rows_a_read);
        }
    };

    // The planes' sizes, and how many reads each keeps: those from the first read a row of the
    // box needs to the last.
    bool lay_out(QSize decoded, QSize box)
    {
        const int most_h = libjpeg_.info.max_h_samp_factor * libjpeg_.info.min_DCT_scaled_size;
        const int most_v = libjpeg_.info.max_v_samp_factor * libjpeg_.info.min_DCT_scaled_size;
        // libjpeg spreads chroma of half the picture's size over two pixels, at any scale but 1/8.
        const bool smooths
            = libjpeg_.info.do_fancy_upsampling != FALSE && libjpeg_.info.min_DCT_scaled_size > 1;
        for (int c = 0; c < libjpeg_.info.num_components; ++c) {
            const jpeg_component_info& component = libjpeg_.info.comp_info[c];
            const int across = component.h_samp_factor * component.DCT_scaled_size;
            const int down = component.v_samp_factor * component.DCT_scaled_size;
            if (most_h % across != 0 || most_v % down != 0)
                return false;
            const QSize factor(most_h / across, most_v / down);
            // As it picks its ways of upsampling.
            const bool wide = component.downsampled_width > 2;
            PlaneShrink::Smoothing smoothing;
            if (smooths && factor == QSize(2, 1))
                smoothing.across = wide;
            else if (smooths && factor == QSize(2, 2))
                smoothing = {.across = wide, .down = wide};
            else if (smooths && factor == QSize(1, 2))
                smoothing.down = true;
            planes_.push_back(Plane{plane_shrink(decoded, factor, smoothing, box), down,
                qsizetype(component.width_in_blocks) * component.DCT_scaled_size, {}, {}});
        }
        for (int row = 0; row < box.height(); ++row) {
            int oldest = needed_reads(row);
            for (const Plane& plane : planes_)
                oldest = std::min(oldest, plane.shrink->first_source_row(row) / plane.rows_a_read);
            reads_in_window_ = std::max(reads_in_window_, needed_reads(row) - oldest);
        }
        for (Plane& plane : planes_) {
            plane.window.resize(std::size_t(plane.line * plane.rows_a_read * reads_in_window_ + 16));
            plane.rows.resize(std::size_t(plane.rows_a_read));
        }
        return true;
    }
    int needed_reads(int row) const
    {
        int reads = 0;
        for (const Plane& plane : planes_)
            reads = std::max(reads, plane.shrink->last_source_row(row) / plane.rows_a_read + 1);
        return reads;
    }
    Outcome start(const QByteArray& data, tjscalingfactor factor, QSize decoded)
    {
        if (setjmp(libjpeg_.jump()) != 0)
            return Outcome::failed;
        libjpeg_.read_header(data);
        const bool colour = libjpeg_.info.jpeg_color_space == JCS_YCbCr && libjpeg_.info.num_components == 3;
        const bool grey
            = libjpeg_.info.jpeg_color_space == JCS_GRAYSCALE && libjpeg_.info.num_components == 1;
        if (jpeg_has_multiple_scans(&libjpeg_.info) || (!colour && !grey))
            return Outcome::unsuited;
        libjpeg_.info.raw_data_out = TRUE;
        libjpeg_.info.scale_num = unsigned(factor.num);
        libjpeg_.info.scale_denom = unsigned(factor.denom);
        jpeg_start_decompress(&libjpeg_.info);
        return int(libjpeg_.info.output_width) == decoded.width()
                && int(libjpeg_.info.output_height) == decoded.height()
            ? Outcome::decoded
            : Outcome::unsuited;
    }
    // The next rows of every plane, as many as libjpeg decodes at once.
    bool read()
    {
        for (std::size_t c = 0; c < planes_.size(); ++c) {
            Plane& plane = planes_[c];
            uchar* const slot
                = plane.window.data() + plane.line * qsizetype(reads_ % reads_in_window_) * plane.rows_a_read;
            for (int r = 0; r < plane.rows_a_read; ++r)
                plane.rows[std::size_t(r)] = slot + plane.line * r;
            components_[c] = plane.rows.data();
        }
        ++reads_;
        return read_rows();
    }
    bool read_rows()
    {
        if (setjmp(libjpeg_.jump()) != 0)
            return false;
        jpeg_read_raw_data(&libjpeg_.info, components_.data(),
            JDIMENSION(libjpeg_.info.max_v_samp_factor * libjpeg_.info.min_DCT_scaled_size));
        return true;
    }

    Decompression libjpeg_;
    std::vector<Plane> planes_;
    std::array<JSAMPARRAY, 3> components_{};
    int reads_ = 0;
    int reads_in_window_ = 1;
};

// The lower band's state, shared with the thread it was handed to.
struct LowerBand {
    std::mutex mutex;
    std::condition_variable ended;
    bool taken = false; // by the other thread, or by the decode itself
    bool done = false;
    bool decoded = false;
};

// Decodes the picture of `decoded` pixels straight into `fitted`, its box's size: with the second
// thread in two bands, the lower one there (the decode goes on alone where that one has not
// started by the time the upper one is done). The lower band costs the Huffman decoding of the
// upper one on top of its own, so the upper one is larger. False when it failed: the picture is
// then decoded whole.
bool decode_shrinking(
    const QByteArray& data, tjscalingfactor factor, QSize decoded, QImage& fitted, const SecondThread& second)
{
    const int height = fitted.height();
    const bool in_bands
        = second.run && qint64(decoded.width()) * decoded.height() >= second.from_pixels && height >= 8;
    // Alone it is quicker from the planes; in two bands the lower one skips the upper one's rows,
    // which libjpeg does for converted rows only.
    if (!in_bands) {
        const PlanesDecode::Outcome outcome = PlanesDecode().decode(data, factor, decoded, fitted);
        if (outcome != PlanesDecode::Outcome::unsuited)
            return outcome == PlanesDecode::Outcome::decoded;
    }
    const Shrink shrink(decoded, fitted.size());
    // Both bands write through these: the picture itself is not touched from two threads.
    uchar* const bits = fitted.bits();
    const qsizetype line = fitted.bytesPerLine();
    const int split = in_bands ? height * 5 / 8 : height;
    auto lower = std::make_shared<LowerBand>();
    if (in_bands)
        // Runs only while this waits for it: it is taken here otherwise.
        second.run([lower, &data, factor, decoded, &shrink, bits, line, split, height] {
            {
                const std::lock_guard lock(lower->mutex);
                if (std::exchange(lower->taken, true))
                    return;
            }
            ShrinkingDecode band(shrink, decoded);
            const bool done
                = band.start(data, factor, decoded) && band.rows(bits, line, split, height) && band.finish();
            {
                const std::lock_guard lock(lower->mutex);
                lower->done = true;
                lower->decoded = done;
            }
            lower->ended.notify_all();
        });
    ShrinkingDecode band(shrink, decoded);
    bool done = band.start(data, factor, decoded) && band.rows(bits, line, 0, split);
    std::unique_lock lock(lower->mutex);
    if (!std::exchange(lower->taken, true)) {
        lock.unlock();
        return done && band.rows(bits, line, split, height) && band.finish();
    }
    lower->ended.wait(lock, [&] { return lower->done; });
    return done && lower->decoded;
}

#endif

std::optional<QImage> load_with_turbojpeg(const QByteArray& data, qint64 max_pixels, QSize at_least,
    bool& reduced, QSize* natural, const DecodeAdmission& admit, [[maybe_unused]] Bands* bands)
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
    const bool progressive = progressive_jpeg(data);
    const qint64 decoding = picture_bytes + (progressive ? coefficient_bytes(pixels, subsampling) : 0);
    if (admit && !admit(picture_bytes, decoding))
        return QImage();
#ifdef KALV_HAVE_LIBJPEG
    // Made smaller as it is decoded, when it is to be made smaller to its box; a failed decode is
    // done again whole, so a damaged file comes out as it would in one piece.
    const QSize decoded(TJSCALED(width, factor), TJSCALED(height, factor));
    if (bands != nullptr && !progressive && shrinks_while_decoded(decoded, bands->box)) {
        QImage fitted = picture_buffer(bands->box.width(), bands->box.height());
        if (fitted.isNull())
            return QImage();
        if (decode_shrinking(data, factor, decoded, fitted, bands->second)) {
            bands->fitted = fitted;
            return fitted;
        }
    }
#endif
    QImage image = picture_buffer(TJSCALED(width, factor), TJSCALED(height, factor));
    if (image.isNull())
        return QImage();
    // turbojpeg reports an error that follows a warning as that warning, its picture then not all
    // written; a decode sets the fourth byte of every pixel, so the last one's tells.
    uchar* const last_pixel = image.scanLine(image.height() - 1) + std::ptrdiff_t(image.width() - 1) * 4;
    last_pixel[3] = 0;
    // turbojpeg picks its scale from the size asked for: the reduced one.
    if (tjDecompress2(dec.handle, bytes, size, image.bits(), image.width(), int(image.bytesPerLine()),
            image.height(), TJPF_BGRX, 0)
        != 0) {
        // A warning (a truncated or slightly damaged file) still leaves a usable picture.
        if (tjGetErrorCode(dec.handle) != TJERR_WARNING || last_pixel[3] == 0)
            return std::nullopt;
    }
    return image;
}

#endif

QImage decode(const QByteArray& data, qint64 max_pixels, [[maybe_unused]] QSize at_least, bool* reduced,
    QSize* natural, const DecodeAdmission& admit, [[maybe_unused]] Bands* bands)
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
        = load_with_turbojpeg(data, max_pixels, at_least, smaller, natural, admit, bands))
        image = std::move(*decoded);
    else
#endif
        image = load_with_qt(data, max_pixels, natural, admit);
    if (reduced != nullptr)
        *reduced = smaller && !image.isNull();
    return image;
}

template <typename Decode> Picture read_file(const QString& path, const Decode& decode_data)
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
        picture.image = decode_data(*data, picture);
    return picture;
}

} // namespace

Picture read_picture(const QString& path, QSize at_least, const DecodeAdmission& admit)
{
    return read_file(path, [&](const QByteArray& data, Picture& picture) {
        return decode_picture(data, max_picture_pixels, at_least, &picture.reduced, &picture.natural, admit);
    });
}

Picture read_picture_for_box(
    const QString& path, QSize box, const DecodeAdmission& admit, const SecondThread& second)
{
    return read_file(path, [&](const QByteArray& data, Picture& picture) {
        return decode_picture_for_box(
            data, box, second, max_picture_pixels, &picture.reduced, &picture.natural, admit);
    });
}

QImage load_picture(const QString& path)
{
    return read_picture(path).image;
}

QImage decode_picture(const QByteArray& data, qint64 max_pixels, QSize at_least, bool* reduced,
    QSize* natural, const DecodeAdmission& admit)
{
    return decode(data, max_pixels, at_least, reduced, natural, admit, nullptr);
}

QImage decode_picture_for_box(const QByteArray& data, QSize box, const SecondThread& second,
    qint64 max_pixels, bool* reduced, QSize* natural, const DecodeAdmission& admit)
{
    bool smaller = false;
    Bands bands{second, box, {}};
    QImage image = decode(data, max_pixels, box, &smaller, natural, admit, &bands);
    QImage whole; // the picture as decoded, when made smaller once decoded
    if (!bands.fitted.isNull())
        smaller = true;
    else if (!image.isNull() && fits_by_shrinking(image, box))
        whole = std::exchange(image, scale_to_box(image, box));
    smaller = smaller || !whole.isNull();
    // Its memory goes back on the other thread, out of the way of the picture's hand-over.
    if (second.run && !whole.isNull())
        second.run([whole = std::move(whole)] {});
    if (reduced != nullptr)
        *reduced = smaller && !image.isNull();
    return image;
}

QImage scale_to_box(const QImage& picture, QSize box)
{
    // Averaging a picture more than twice the box's size costs more than a fast halving pass
    // first, with no visible loss.
    QImage source = picture;
    if (halved_first(source.size(), box))
        source = source.scaled(box * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!Shrink::serves(source, box))
        return source.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage result(box, source.format());
    if (!result.isNull())
        Shrink(source.size(), box).rows(source, result, 0, box.height());
    return result;
}

QImage read_own_picture(const QString& path, const char* format)
{
    QImageReader reader(path, format);
    // Left to detect, the reader would load every plugin to ask it about the named format.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace kalv::platform
