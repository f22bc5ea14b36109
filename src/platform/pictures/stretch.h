#pragma once
// A picture made smaller by averaging, over each pixel of the result, the part of the picture it
// covers: row by row, so a picture decoded in bands is made smaller band by band.

#include <QImage>
#include <QSize>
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
    // The same with each weight four times, once for each sample of a pixel.
    static Taps for_each_sample(Taps taps);

    int source_width_;
    Taps columns_;
    Taps rows_;
    bool narrow_; // no pixel of the result averages more than four pixels of a row
};

} // namespace kalv::platform
