// What load_preview decodes: arbitrary bytes (mutated JPEGs above all) give either no picture or
// one of a plausible size, and never a crash, a hang or an allocation a screenshot cannot need;
// decoded for a smaller box, the same bytes give a picture covering it, and made that box's size,
// the same picture whether its converted rows are decoded in one piece or in two bands.

#include "check.h"
#include "pictures.h"

#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // Pictures up to the real limit decode by the same code, only slower: a lower limit spends the
    // time on more inputs, and on the refusal of headers past it.
    constexpr qint64 max_pixels = 1024 * 1024;
    const QImage image = kalv::platform::decode_picture(bytes, max_pixels);
    if (image.isNull())
        return 0;
    KALV_FUZZ_CHECK(image.width() > 0 && image.height() > 0);
    KALV_FUZZ_CHECK(qint64(image.width()) * image.height() <= max_pixels);
    KALV_FUZZ_CHECK(image.sizeInBytes() >= qint64(image.bytesPerLine()) * image.height());
    // The last pixel must be readable: the buffer really covers the size it claims.
    (void)image.pixel(image.width() - 1, image.height() - 1);

    // The same bytes for a box of a third of its size, as the preview asks: still a picture,
    // covering the box, no larger than the whole one, and smaller exactly when said so.
    const QSize box((image.width() + 2) / 3, (image.height() + 2) / 3);
    bool reduced = false;
    const QImage small = kalv::platform::decode_picture(bytes, max_pixels, box, &reduced);
    KALV_FUZZ_CHECK(!small.isNull());
    KALV_FUZZ_CHECK(small.width() >= box.width() && small.height() >= box.height());
    KALV_FUZZ_CHECK(small.width() <= image.width() && small.height() <= image.height());
    KALV_FUZZ_CHECK(reduced == (small.size() != image.size()));
    (void)small.pixel(small.width() - 1, small.height() - 1);

    // Made the box's size: alone (from the planes where it can) a picture of the box's size; in
    // two bands, the lower one first as a second thread may, the same pixels as with a second
    // thread that never starts, where the decode goes on alone through the same rows.
    KALV_FUZZ_CHECK(kalv::platform::decode_picture_for_box(bytes, box, {}, max_pixels).size() == box);
    const kalv::platform::SecondThread at_once{[](const std::function<void()>& work) { work(); }, 0};
    const kalv::platform::SecondThread never{[](const std::function<void()>&) {}, 0};
    const QImage fitted = kalv::platform::decode_picture_for_box(bytes, box, never, max_pixels);
    KALV_FUZZ_CHECK(fitted.size() == box);
    KALV_FUZZ_CHECK(kalv::platform::decode_picture_for_box(bytes, box, at_once, max_pixels) == fitted);
    return 0;
}
