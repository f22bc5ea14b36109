#pragma once
// A picture made smaller by averaging, over each pixel of the result, the part of the picture it
// covers: row by row, so a picture decoded in bands is made smaller band by band.

#include <QImage>
#include <QSize>
#include <array>
#include <cstdint>
#include <vector>

namespace kalv::platform {

class Shrink {
public:
    // For pictures of `from` made `to`, no larger in either direction.
    Shrink(QSize from, QSize to);
    // Whether it makes `picture` the size `to`: smaller or the same both ways, 32 bits a pixel.
    static bool serves(const QImage& picture, QSize to);

    // The rows of the picture that row `row` of the result is made from.
    int first_source_row(int row) const { return rows_.first[std::size_t(row)]; }
    int last_source_row(int row) const
    {
        return rows_.first[std::size_t(row)] + rows_.count[std::size_t(row)] - 1;
    }
    // The most rows of the picture one row of the result is made from.
    int most_source_rows() const;
    // Row `row` of the result into `out`, from `lines`, the picture's rows it is made from;
    // `scratch` is room for one row of the picture, and a few pixels more.
    void row(const uchar* const* lines, int row, uchar* out, std::vector<uchar>& scratch) const;
    // Rows [from, to) of `result` (of the size given, the picture's format) from the picture.
    void rows(const QImage& picture, QImage& result, int from, int to) const;

private:
    // For each pixel of the result, the pixels it averages: the first one, how many, and their
    // weights (out of 256), from `start` on in `weights`, in groups of four, the last one
    // filled up with naughts.
    struct Taps {
        std::vector<int> first;
        std::vector<int> count;
        std::vector<int> start;
        std::vector<std::uint16_t> weights;
    };
    static Taps taps(int from, int to);
    // The taps of one pixel of the result: from `first` on, a weight for each of `shares`, shares
    // of `whole`.
    static void add_taps(Taps& taps, int first, const std::vector<qint64>& shares, qint64 whole);
    // The same with each weight four times, once for each sample of a pixel.
    static Taps for_each_sample(Taps taps);

    int source_width_;
    Taps columns_;
    Taps rows_;
    bool narrow_; // no pixel of the result averages more than four pixels of a row

    friend class PlaneShrink;
};

// One plane of a picture's samples, a byte each (a JPEG's luma or chroma as decoded), made
// smaller to the result's size as Shrink makes a picture: each sample covers `factor` pixels of
// the picture each way, so a chroma plane of half the size is averaged over the same parts, as
// the decode would have spread it over them.
class PlaneShrink {
public:
    // Whether the decode would spread each sample over its neighbours' pixels, each way.
    struct Smoothing {
        bool across = false;
        bool down = false;
    };
    PlaneShrink(QSize picture, QSize factor, Smoothing smoothing, QSize to);

    int first_source_row(int row) const { return rows_.first[std::size_t(row)]; }
    int last_source_row(int row) const
    {
        return rows_.first[std::size_t(row)] + rows_.count[std::size_t(row)] - 1;
    }
    // Row `row` of the result into `out`, each sample its average in 64ths of a level, from
    // `lines`, the plane's rows it is made from; `scratch` is room for one row of the plane, and a
    // few samples more.
    void row(const uchar* const* lines, int row, std::int16_t* out, std::vector<uchar>& scratch) const;

private:
    static Shrink::Taps taps(int from, int to, int factor, bool smoothed);

    int source_width_;
    Shrink::Taps columns_;
    Shrink::Taps rows_;
    bool narrow_; // no sample of the result averages more than four of a row
    // For each four samples of the result, where the samples of their groups lie in the 16 of the
    // plane's from the first one's; none where any lie further.
    std::vector<std::array<std::uint8_t, 16>> shuffles_;
};

// `pixels` pixels of luma and chroma, as PlaneShrink gives them, into BGRX by libjpeg's conversion.
void bgrx_from_ycbcr(
    const std::int16_t* y, const std::int16_t* cb, const std::int16_t* cr, uchar* out, int pixels);
// `pixels` pixels of grey, as PlaneShrink gives them, into BGRX.
void bgrx_from_grey(const std::int16_t* grey, uchar* out, int pixels);

} // namespace kalv::platform
