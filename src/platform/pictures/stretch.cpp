#include "stretch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// SSSE3's byte shuffle and AVX2's wider sums, where the processor has them.
#define KALV_SHUFFLES 1
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace kalv::platform {

namespace {

// Eight bits of weight: a sample times its weights, summed, stays within 16 bits.
constexpr int weight_bits = 8;
constexpr int one_weight = 1 << weight_bits;
constexpr int half_weight = one_weight / 2;
constexpr int group = 4;
// A plane's averages are kept to 1/64 of a level, cut there: in 16 bits, with room for the
// conversion's sums, and rounded once, to the level a row of Shrink's would be.
constexpr int kept_bits = 6;
constexpr int kept_scale = 1 << kept_bits;
constexpr int dropped_bits = weight_bits - kept_bits;

int groups(int count)
{
    return (count + group - 1) / group;
}

#ifdef __SSE2__
// Sixteen samples at a time, with the weights and rows of `count` rows held throughout.
template <int count>
int blend_rows_by_16(const uchar* const* lines, const std::uint16_t* weights, uchar* out, int s, int samples)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(half_weight);
    __m128i weight[count];
    const uchar* line[count];
    for (int k = 0; k < count; ++k) {
        weight[k] = _mm_set1_epi16(short(weights[k]));
        line[k] = lines[k];
    }
    for (; s + 16 <= samples; s += 16) {
        __m128i low = half;
        __m128i high = half;
        for (int k = 0; k < count; ++k) {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line[k] + s));
            low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(in, zero), weight[k]));
            high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(in, zero), weight[k]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s),
            _mm_packus_epi16(_mm_srli_epi16(low, weight_bits), _mm_srli_epi16(high, weight_bits)));
    }
    return s;
}
#endif

#ifdef KALV_SHUFFLES
bool has_wide_sums()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// The same 32 samples at a time; the samples done.
template <int count>
__attribute__((target("avx2"))) int blend_rows_by_32(
    const uchar* const* lines, const std::uint16_t* weights, uchar* out, int samples)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(half_weight);
    __m256i weight[count];
    const uchar* line[count];
    for (int k = 0; k < count; ++k) {
        weight[k] = _mm256_set1_epi16(short(weights[k]));
        line[k] = lines[k];
    }
    int s = 0;
    for (; s + 32 <= samples; s += 32) {
        // Unpacked and packed again within each half: the samples stay in their order.
        __m256i low = half;
        __m256i high = half;
        for (int k = 0; k < count; ++k) {
            const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line[k] + s));
            low = _mm256_add_epi16(low, _mm256_mullo_epi16(_mm256_unpacklo_epi8(in, zero), weight[k]));
            high = _mm256_add_epi16(high, _mm256_mullo_epi16(_mm256_unpackhi_epi8(in, zero), weight[k]));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + s),
            _mm256_packus_epi16(_mm256_srli_epi16(low, weight_bits), _mm256_srli_epi16(high, weight_bits)));
    }
    return s;
}

template <int count>
int blend_rows_fast(const uchar* const* lines, const std::uint16_t* weights, uchar* out, int samples)
{
    const int s = has_wide_sums() ? blend_rows_by_32<count>(lines, weights, out, samples) : 0;
    return blend_rows_by_16<count>(lines, weights, out, s, samples);
}
#elif defined(__SSE2__)
template <int count>
int blend_rows_fast(const uchar* const* lines, const std::uint16_t* weights, uchar* out, int samples)
{
    return blend_rows_by_16<count>(lines, weights, out, 0, samples);
}
#endif

// Samples of one row: sum[s] = sum over k of weights[k] * lines[k][s], rounded back to 8 bits.
void blend_rows(const uchar* const* lines, const std::uint16_t* weights, int count, uchar* out, int samples)
{
    int s = 0;
#ifdef __SSE2__
    switch (count) {
    case 1:
        s = blend_rows_fast<1>(lines, weights, out, samples);
        break;
    case 2:
        s = blend_rows_fast<2>(lines, weights, out, samples);
        break;
    case 3:
        s = blend_rows_fast<3>(lines, weights, out, samples);
        break;
    case 4:
        s = blend_rows_fast<4>(lines, weights, out, samples);
        break;
    default: {
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(half_weight);
        for (; s + 16 <= samples; s += 16) {
            __m128i low = half;
            __m128i high = half;
            for (int k = 0; k < count; ++k) {
                const __m128i weight = _mm_set1_epi16(short(weights[k]));
                const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k] + s));
                low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(in, zero), weight));
                high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(in, zero), weight));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s),
                _mm_packus_epi16(_mm_srli_epi16(low, weight_bits), _mm_srli_epi16(high, weight_bits)));
        }
    }
    }
#endif
    for (; s < samples; ++s) {
        unsigned sum = half_weight;
        for (int k = 0; k < count; ++k)
            sum += unsigned(weights[k]) * lines[k][s];
        out[s] = uchar((sum & 0xffffU) >> weight_bits);
    }
}

// One pixel of the result from `count` pixels of `in` and their weights, each given for the
// pixel's four samples, in groups of four pixels.
std::uint32_t blend_pixels(const uchar* in, const std::uint16_t* weights, int count)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = _mm_set_epi16(0, 0, 0, 0, half_weight, half_weight, half_weight, half_weight);
    for (int k = 0; k < count; k += group, in += group * 4, weights += group * 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), low));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), high));
    }
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), weight_bits);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
#else
    std::uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
        unsigned sum = half_weight;
        for (int k = 0; k < groups(count) * group; ++k)
            sum += unsigned(weights[k * 4 + c]) * in[k * 4 + c];
        pixel |= std::uint32_t((sum & 0xffffU) >> weight_bits) << (8 * c);
    }
    return pixel;
#endif
}

} // namespace

void Shrink::add_taps(Taps& taps, int first, const std::vector<qint64>& shares, qint64 whole)
{
    // Each share of `whole` as a weight out of one_weight; what rounding leaves over goes to the
    // largest, so they add up to one_weight exactly. Padded to whole groups of four.
    const auto count = int(shares.size());
    taps.first.push_back(first);
    taps.count.push_back(count);
    taps.start.push_back(int(taps.weights.size()));
    const auto begin = qsizetype(taps.weights.size());
    int total = 0;
    for (const qint64 share : shares) {
        const auto weight = std::uint16_t((share * one_weight + whole / 2) / whole);
        taps.weights.push_back(weight);
        total += weight;
    }
    const auto heaviest = std::max_element(taps.weights.begin() + begin, taps.weights.end());
    *heaviest = std::uint16_t(*heaviest + one_weight - total);
    taps.weights.resize(taps.weights.size() + std::size_t(groups(count) * group - count));
}

Shrink::Shrink(QSize from, QSize to)
    : source_width_(from.width())
    , columns_(for_each_sample(taps(from.width(), to.width())))
    , rows_(taps(from.height(), to.height()))
    , narrow_(
          std::all_of(columns_.count.begin(), columns_.count.end(), [](int count) { return count <= group; }))
{
}

bool Shrink::serves(const QImage& picture, QSize to)
{
    const QImage::Format format = picture.format();
    return !to.isEmpty() && to.width() <= picture.width() && to.height() <= picture.height()
        && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
}

Shrink::Taps Shrink::taps(int from, int to)
{
    // Pixel j of the result covers [j * from, (j + 1) * from) in units of 1/to of a pixel of the
    // picture, whose pixel i covers [i * to, (i + 1) * to): the weights are the overlaps, and
    // they add up to one_weight exactly.
    Taps taps;
    std::vector<qint64> shares;
    for (qint64 j = 0; j < to; ++j) {
        const qint64 low = j * from;
        const qint64 high = low + from;
        const int first = int(low / to);
        const int last = int((high - 1) / to);
        shares.clear();
        for (qint64 i = first; i <= last; ++i)
            shares.push_back(std::min(high, (i + 1) * to) - std::max(low, i * to));
        add_taps(taps, first, shares, from);
    }
    return taps;
}

Shrink::Taps Shrink::for_each_sample(Taps taps)
{
    std::vector<std::uint16_t> weights;
    weights.reserve(taps.weights.size() * 4);
    for (const std::uint16_t weight : taps.weights)
        weights.insert(weights.end(), 4, weight);
    taps.weights = std::move(weights);
    for (int& start : taps.start)
        start *= 4;
    return taps;
}

int Shrink::most_source_rows() const
{
    return *std::max_element(rows_.count.begin(), rows_.count.end());
}

void Shrink::row(const uchar* const* lines, int row, uchar* out, std::vector<uchar>& scratch) const
{
    const auto at = std::size_t(row);
    // Room for the last pixel's group of four read whole.
    const int samples = source_width_ * 4;
    scratch.resize(std::size_t(samples) + std::size_t(group) * 4);
    blend_rows(lines, rows_.weights.data() + rows_.start[at], rows_.count[at], scratch.data(), samples);
    auto* pixels = reinterpret_cast<std::uint32_t*>(out);
    std::size_t x = 0;
#ifdef __SSE2__
    // Where no pixel averages more than four, two pixels at a time, each from one group.
    if (narrow_) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(half_weight);
        const auto sum_of = [&](std::size_t at) {
            const __m128i in = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(scratch.data() + std::size_t(columns_.first[at]) * 4));
            const auto* weight
                = reinterpret_cast<const __m128i*>(columns_.weights.data() + columns_.start[at]);
            return _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(in, zero), _mm_loadu_si128(weight)),
                _mm_mullo_epi16(_mm_unpackhi_epi8(in, zero), _mm_loadu_si128(weight + 1)));
        };
        for (; x + 2 <= columns_.first.size(); x += 2) {
            const __m128i first = sum_of(x);
            const __m128i second = sum_of(x + 1);
            const __m128i both = _mm_add_epi16(
                _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second)), half);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + x),
                _mm_packus_epi16(_mm_srli_epi16(both, weight_bits), zero));
        }
    }
#endif
    for (; x < columns_.first.size(); ++x)
        pixels[x] = blend_pixels(scratch.data() + std::size_t(columns_.first[x]) * 4,
            columns_.weights.data() + columns_.start[x], columns_.count[x]);
}

void Shrink::rows(const QImage& picture, QImage& result, int from, int to) const
{
    std::vector<uchar> scratch;
    std::vector<const uchar*> lines;
    for (int r = from; r < to; ++r) {
        lines.clear();
        for (int y = first_source_row(r); y <= last_source_row(r); ++y)
            lines.push_back(picture.constScanLine(y));
        row(lines.data(), r, result.scanLine(r), scratch);
    }
}

namespace {

#ifdef __SSE2__
// The averages of four samples of a plane, from their groups of four in `samples` and their
// weights, in 64ths of a level into `out`.
inline void store_averages(__m128i samples, const std::uint16_t* weights, std::int16_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const auto* weight = reinterpret_cast<const __m128i*>(weights);
    // Halves of the sums of the first two, then of the last two.
    const __m128 low
        = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(samples, zero), _mm_loadu_si128(weight)));
    const __m128 high
        = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(samples, zero), _mm_loadu_si128(weight + 1)));
    const __m128i sums = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
        _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
    _mm_storel_epi64(
        reinterpret_cast<__m128i*>(out), _mm_packs_epi32(_mm_srai_epi32(sums, dropped_bits), zero));
}
#endif

#ifdef KALV_SHUFFLES
bool has_shuffles()
{
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}

// Four samples' groups at a time, picked by one shuffle out of the 16 samples from the first
// one's on (`shuffles`, one for each four); the samples done.
__attribute__((target("ssse3"))) std::size_t averages_by_shuffles(const uchar* in, const int* first,
    const std::array<std::uint8_t, 16>* shuffles, const std::uint16_t* weights, std::int16_t* out,
    std::size_t width)
{
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4, weights += 16) {
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + first[x]));
        const __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles[x / 4].data()));
        store_averages(_mm_shuffle_epi8(from, pick), weights, out + x);
    }
    return x;
}
#endif

} // namespace

PlaneShrink::PlaneShrink(QSize picture, QSize factor, Smoothing smoothing, QSize to)
    : source_width_((picture.width() + factor.width() - 1) / factor.width())
    , columns_(taps(picture.width(), to.width(), factor.width(), smoothing.across))
    , rows_(taps(picture.height(), to.height(), factor.height(), smoothing.down))
    , narrow_(
          std::all_of(columns_.count.begin(), columns_.count.end(), [](int count) { return count <= group; }))
{
#ifdef KALV_SHUFFLES
    // Where the groups of every four samples lie within 16 of the plane's, one shuffle each.
    const std::size_t width = columns_.first.size();
    for (std::size_t x = 0; narrow_ && x + 4 <= width; x += 4) {
        std::array<std::uint8_t, 16> pick{};
        for (std::size_t k = 0; k < 4; ++k) {
            const int offset = columns_.first[x + k] - columns_.first[x];
            if (offset + columns_.count[x + k] > 16) {
                shuffles_.clear();
                return;
            }
            for (int t = 0; t < group; ++t)
                // Past the sample's own ones, a naught, as its weight there is.
                pick[k * 4 + std::size_t(t)] = t < columns_.count[x + k] ? std::uint8_t(offset + t) : 0x80;
        }
        shuffles_.push_back(pick);
    }
#endif
}

Shrink::Taps PlaneShrink::taps(int from, int to, int factor, bool smoothed)
{
    // As Shrink's, each pixel's share (its overlap, in quarters) handed to the samples its value
    // comes from: the one it lies in, and with smoothing, a quarter of it to the nearer neighbour,
    // as libjpeg spreads a chroma sample over two pixels. One sample each way past the edge is
    // the edge's own.
    const int samples = (from + factor - 1) / factor;
    Shrink::Taps taps;
    std::vector<qint64> shares;
    for (qint64 j = 0; j < to; ++j) {
        const qint64 low = j * from;
        const qint64 high = low + from;
        const int first_pixel = int(low / to);
        const int last_pixel = int((high - 1) / to);
        const auto sample = [&](int pixel) { return std::clamp(pixel, 0, samples - 1); };
        const int first = smoothed ? sample(first_pixel / 2 - 1 + first_pixel % 2) : first_pixel / factor;
        const int last = smoothed ? sample(last_pixel / 2 + last_pixel % 2) : last_pixel / factor;
        const int count = last - first + 1;
        shares.assign(std::size_t(count), 0);
        for (int pixel = first_pixel; pixel <= last_pixel; ++pixel) {
            const qint64 overlap = std::min(high, qint64(pixel + 1) * to) - std::max(low, qint64(pixel) * to);
            if (!smoothed) {
                shares[std::size_t(pixel / factor - first)] += overlap * 4;
                continue;
            }
            const int own = pixel / 2;
            const int neighbour = sample(pixel % 2 == 0 ? own - 1 : own + 1);
            shares[std::size_t(own - first)] += overlap * 3;
            shares[std::size_t(neighbour - first)] += overlap;
        }
        Shrink::add_taps(taps, first, shares, qint64(from) * 4);
    }
    return taps;
}

void PlaneShrink::row(
    const uchar* const* lines, int row, std::int16_t* out, std::vector<uchar>& scratch) const
{
    const auto at = std::size_t(row);
    // Room for the last sample's group of four read whole.
    scratch.resize(std::size_t(source_width_) + std::size_t(group) * 4);
    const uchar* const in = scratch.data();
    blend_rows(lines, rows_.weights.data() + rows_.start[at], rows_.count[at], scratch.data(), source_width_);
    const auto width = columns_.first.size();
    std::size_t x = 0;
#ifdef __SSE2__
    // Where no sample averages more than four, four samples at a time, each from one group.
    if (narrow_) {
        const auto group_at = [&](std::size_t at) {
            std::int32_t samples = 0;
            std::memcpy(&samples, in + columns_.first[at], sizeof samples);
            return _mm_cvtsi32_si128(samples);
        };
#ifdef KALV_SHUFFLES
        if (!shuffles_.empty() && has_shuffles())
            x = averages_by_shuffles(
                in, columns_.first.data(), shuffles_.data(), columns_.weights.data(), out, width);
#endif
        for (; x + 4 <= width; x += 4) {
            const __m128i samples = _mm_unpacklo_epi64(_mm_unpacklo_epi32(group_at(x), group_at(x + 1)),
                _mm_unpacklo_epi32(group_at(x + 2), group_at(x + 3)));
            store_averages(samples, columns_.weights.data() + columns_.start[x], out + x);
        }
    }
#endif
    for (; x < width; ++x) {
        std::int32_t sum = 0;
        const std::uint16_t* weights = columns_.weights.data() + columns_.start[x];
        for (int k = 0; k < columns_.count[x]; ++k)
            sum += std::int32_t(weights[k]) * in[columns_.first[x] + k];
        out[x] = std::int16_t(sum >> dropped_bits);
    }
}

namespace {

// libjpeg's conversion: R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr, B = Y + 1.772 Cb, Cb and
// Cr about the middle; here on averages kept to 1/64 of a level, rounded once, at the end. Each
// factor is a whole part and a fraction of 16 bits.
constexpr int red_from_cr = 26345; // 1.402 - 1
constexpr int green_from_cb = -22554; // -0.34414
constexpr int green_from_cr = 18734; // -0.71414 + 1
constexpr int blue_from_cb = -14942; // 1.772 - 2
constexpr int middle = 128 * kept_scale;

int fraction(int value, int factor)
{
    return (value * factor) >> 16;
}

uchar level(int value)
{
    return uchar(std::clamp((value + kept_scale / 2) / kept_scale, 0, 255));
}

} // namespace

void bgrx_from_ycbcr(
    const std::int16_t* y, const std::int16_t* cb, const std::int16_t* cr, uchar* out, int pixels)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(short(middle));
    const __m128i rounding = _mm_set1_epi16(short(kept_scale / 2));
    const __m128i opaque = _mm_set1_epi8(char(0xff));
    const auto load
        = [](const std::int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const auto times
        = [](__m128i value, int factor) { return _mm_mulhi_epi16(value, _mm_set1_epi16(short(factor))); };
    const auto levels = [&](__m128i value) {
        return _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(value, rounding), kept_bits), zero);
    };
    for (; x + 8 <= pixels; x += 8) {
        const __m128i luma = load(y + x);
        const __m128i blue_diff = _mm_sub_epi16(load(cb + x), centre);
        const __m128i red_diff = _mm_sub_epi16(load(cr + x), centre);
        const __m128i b = _mm_add_epi16(
            _mm_add_epi16(luma, _mm_add_epi16(blue_diff, blue_diff)), times(blue_diff, blue_from_cb));
        const __m128i g = _mm_add_epi16(_mm_sub_epi16(luma, red_diff),
            _mm_add_epi16(times(blue_diff, green_from_cb), times(red_diff, green_from_cr)));
        const __m128i r = _mm_add_epi16(_mm_add_epi16(luma, red_diff), times(red_diff, red_from_cr));
        const __m128i blue_green = _mm_unpacklo_epi8(levels(b), levels(g));
        const __m128i red_opaque = _mm_unpacklo_epi8(levels(r), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_unpacklo_epi16(blue_green, red_opaque));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x * 4 + 16), _mm_unpackhi_epi16(blue_green, red_opaque));
    }
#endif
    for (; x < pixels; ++x) {
        const int blue_diff = cb[x] - middle;
        const int red_diff = cr[x] - middle;
        uchar* pixel = out + std::ptrdiff_t(x) * 4;
        pixel[0] = level(y[x] + 2 * blue_diff + fraction(blue_diff, blue_from_cb));
        pixel[1]
            = level(y[x] - red_diff + fraction(blue_diff, green_from_cb) + fraction(red_diff, green_from_cr));
        pixel[2] = level(y[x] + red_diff + fraction(red_diff, red_from_cr));
        pixel[3] = 0xff;
    }
}

void bgrx_from_grey(const std::int16_t* grey, uchar* out, int pixels)
{
    for (int x = 0; x < pixels; ++x) {
        const auto value = std::uint32_t(level(grey[x]));
        const std::uint32_t pixel = 0xff000000U | value << 16 | value << 8 | value;
        std::memcpy(out + std::ptrdiff_t(x) * 4, &pixel, sizeof pixel);
    }
}

} // namespace kalv::platform
