#include "stretch.h"

#include <algorithm>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kalv::platform {

namespace {

// Eight bits of weight: a sample times its weights, summed, stays within 16 bits.
constexpr int weight_bits = 8;
constexpr int one_weight = 1 << weight_bits;
constexpr int half_weight = one_weight / 2;
constexpr int group = 4;

int groups(int count)
{
    return (count + group - 1) / group;
}

#ifdef __SSE2__
// Sixteen samples at a time, with the weights and rows of `count` rows held throughout.
template <int count>
int blend_rows_by_16(const uchar* const* lines, const std::uint16_t* weights, uchar* out, int samples)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(half_weight);
    __m128i weight[count];
    const uchar* line[count];
    for (int k = 0; k < count; ++k) {
        weight[k] = _mm_set1_epi16(short(weights[k]));
        line[k] = lines[k];
    }
    int s = 0;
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

// Samples of one row: sum[s] = sum over k of weights[k] * lines[k][s], rounded back to 8 bits.
void blend_rows(const uchar* const* lines, const std::uint16_t* weights, int count, uchar* out, int samples)
{
    int s = 0;
#ifdef __SSE2__
    switch (count) {
    case 1:
        s = blend_rows_by_16<1>(lines, weights, out, samples);
        break;
    case 2:
        s = blend_rows_by_16<2>(lines, weights, out, samples);
        break;
    case 3:
        s = blend_rows_by_16<3>(lines, weights, out, samples);
        break;
    case 4:
        s = blend_rows_by_16<4>(lines, weights, out, samples);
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
    for (qint64 j = 0; j < to; ++j) {
        const qint64 low = j * from;
        const qint64 high = low + from;
        const int first = int(low / to);
        const int last = int((high - 1) / to);
        const int count = last - first + 1;
        taps.first.push_back(first);
        taps.count.push_back(count);
        taps.start.push_back(int(taps.weights.size()));
        const auto begin = qsizetype(taps.weights.size());
        int total = 0;
        for (qint64 i = first; i <= last; ++i) {
            const qint64 overlap = std::min(high, (i + 1) * to) - std::max(low, i * to);
            const auto weight = std::uint16_t((overlap * one_weight + from / 2) / from);
            taps.weights.push_back(weight);
            total += weight;
        }
        // What rounding left over goes to the largest share.
        const auto heaviest = std::max_element(taps.weights.begin() + begin, taps.weights.end());
        *heaviest = std::uint16_t(*heaviest + one_weight - total);
        taps.weights.resize(taps.weights.size() + std::size_t(groups(count) * group - count));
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

} // namespace kalv::platform
