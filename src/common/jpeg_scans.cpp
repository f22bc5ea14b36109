#include "jpeg_scans.h"

#include <algorithm>
#include <cstring>

namespace kalv {

namespace {

class MarkerWalk {
public:
    explicit MarkerWalk(QByteArrayView data)
        : p_(reinterpret_cast<const unsigned char*>(data.data()))
        , n_(data.size())
    {
    }

    // The next marker and the start of its segment, or 0 at the end of the data.
    unsigned char next()
    {
        // Anything between segments is skipped up to the next 0xFF, as decoders do.
        while (i_ < n_ && p_[i_] != 0xff)
            ++i_;
        while (i_ < n_ && p_[i_] == 0xff)
            ++i_;
        return i_ < n_ ? p_[i_++] : 0;
    }
    // The segment's length field, 0 when the data ends inside it.
    int length() const { return i_ + 2 <= n_ ? (p_[i_] << 8) | p_[i_ + 1] : 0; }
    int word(qsizetype at) const { return i_ + at + 2 <= n_ ? (p_[i_ + at] << 8) | p_[i_ + at + 1] : 0; }
    void skip(int bytes) { i_ = std::min(n_, i_ + bytes); }
    // Past the entropy-coded data that follows a scan header: there a 0xFF is followed by a
    // stuffed 0x00 or a restart marker, anything else is the next marker.
    void skip_scan_data()
    {
        while (i_ < n_) {
            const void* ff = std::memchr(p_ + i_, 0xff, std::size_t(n_ - i_));
            if (ff == nullptr) {
                i_ = n_;
                return;
            }
            i_ = static_cast<const unsigned char*>(ff) - p_;
            if (i_ + 1 >= n_)
                return;
            const unsigned char b = p_[i_ + 1];
            if (b != 0x00 && (b < 0xd0 || b > 0xd7))
                return;
            i_ += 2;
        }
    }
    bool starts_as_jpeg() const { return n_ >= 2 && p_[0] == 0xff && p_[1] == 0xd8; }

private:
    const unsigned char* p_;
    qsizetype n_;
    qsizetype i_ = 2;
};

bool is_frame_header(unsigned char marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool is_standalone(unsigned char marker)
{
    return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
}

} // namespace

bool too_many_scans(QByteArrayView data, ScanAllowance allowance)
{
    MarkerWalk walk(data);
    if (!walk.starts_as_jpeg())
        return false;
    int allowed = allowance.scans;
    int scans = 0;
    for (unsigned char marker = walk.next(); marker != 0 && marker != 0xd9; marker = walk.next()) {
        if (is_standalone(marker))
            continue;
        const int length = walk.length();
        if (length < 2)
            return false;
        if (is_frame_header(marker)) {
            const qint64 pixels = qint64(walk.word(3)) * walk.word(5);
            if (pixels > 0)
                allowed = int(std::min<qint64>(allowance.scans, allowance.pixels / pixels));
        }
        walk.skip(length);
        if (marker == 0xda) {
            if (++scans > allowed)
                return true;
            walk.skip_scan_data();
        }
    }
    return false;
}

bool progressive_jpeg(QByteArrayView data)
{
    MarkerWalk walk(data);
    if (!walk.starts_as_jpeg())
        return false;
    for (unsigned char marker = walk.next(); marker != 0 && marker != 0xd9 && marker != 0xda;
         marker = walk.next()) {
        if (is_standalone(marker))
            continue;
        if (is_frame_header(marker))
            return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        const int length = walk.length();
        if (length < 2)
            return false;
        walk.skip(length);
    }
    return false;
}

} // namespace kalv
