#pragma once
// Shots decoded from their files with bounded memory and work, and the program's own pictures.

#include "files.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace kalv::platform {

// A screenshot is at most a few tens of megapixels; a picture claiming more is refused before a
// single byte is allocated for it, so a crafted header cannot exhaust memory.
inline constexpr qint64 max_picture_pixels = 64LL * 1024 * 1024;

// A decoded picture and the version of the file its bytes were read from.
struct Picture {
    QImage image; // null when the file cannot be decoded
    bool reduced = false; // decoded smaller than its natural size
    QSize natural; // the size the file gives, once its header was read
    std::optional<FileStamp> stamp;
};
// Asked once a picture's header has been read, before any memory is taken for its pixels, with
// the bytes of the decoded picture and the most its decode holds at once (the picture, and for a
// progressive JPEG the whole picture's coefficients); false gives the decode up, and a null image
// comes back.
using DecodeAdmission = std::function<bool(qint64 picture_bytes, qint64 decoding_bytes)>;
// Decodes a picture file. A null image when it cannot be decoded or would need more memory or
// decoding work than a screenshot can reasonably take (a progressive JPEG with hundreds of scans),
// or when the file is no regular file or reads on past its claimed size. With `at_least` given, a JPEG is
// decoded at the smallest of the decoder's cheap reductions (1/2, 1/4, 1/8) that still covers that size; the
// rest is left to whoever scales it for the screen.
Picture read_picture(const QString& path, QSize at_least = {}, const DecodeAdmission& admit = {});
// The picture of read_picture at its natural size.
QImage load_picture(const QString& path);
// The same for the file's bytes; read_picture reads the file and hands them here. A smaller
// `max_pixels` keeps a fuzzer from spending its time on pictures of the largest allowed size.
// `reduced`, when given, tells whether the picture came out smaller than its natural size.
QImage decode_picture(const QByteArray& data, qint64 max_pixels = max_picture_pixels, QSize at_least = {},
    bool* reduced = nullptr, QSize* natural = nullptr, const DecodeAdmission& admit = {});
// Another thread a large JPEG's decode hands its lower band to: `run` starts a function there, at
// once or later; one not started by the time the decode has its upper band is left undone, and the
// decode goes on alone. For pictures of at least `from_pixels`: on fewer the hand-over costs more
// than it saves. The picture as decoded, once made smaller, is let go there too.
struct SecondThread {
    std::function<void(std::function<void()>)> run;
    qint64 from_pixels = qint64(1) << 20;
};
// The picture of read_picture for `box`, made to fit it: one larger than the box is made its size
// as scale_to_box makes it (`reduced` then), a smaller one kept as it is. With `second`, a JPEG read
// in one scan is decoded and made smaller in two bands at once, to the same pixels.
Picture read_picture_for_box(
    const QString& path, QSize box, const DecodeAdmission& admit = {}, const SecondThread& second = {});
// The same for the file's bytes.
QImage decode_picture_for_box(const QByteArray& data, QSize box, const SecondThread& second = {},
    qint64 max_pixels = max_picture_pixels, bool* reduced = nullptr, QSize* natural = nullptr,
    const DecodeAdmission& admit = {});
// `picture` stretched to fill `box` smoothly: made smaller, each pixel the average of the part of
// the picture it covers.
QImage scale_to_box(const QImage& picture, QSize box);
// One of the program's own pictures (its icons, its placeholders), in the format named, by Qt's
// built-in reader for it: no image-format plugin a desktop has installed is loaded to be asked
// whether it reads the file.
QImage read_own_picture(const QString& path, const char* format = "PNG");

} // namespace kalv::platform
