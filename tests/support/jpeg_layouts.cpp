/*
 * Compresses rows of pixels into a JPEG in memory with libjpeg. The caller's callbacks adjust the
 * settings and hand over each row; the picture variant here feeds them from a QImage. libjpeg's
 * standard error handler ends the process on a fatal error, so no failure is returned.
 */
#include "jpeg_layouts.h"

#include "jpeg_writer.h"

#include <cstdlib>

namespace kalv::test {

QByteArray written_jpeg(int width, int height, J_COLOR_SPACE input, int components,
    const std::function<void(jpeg_compress_struct&)>& set_up,
    const std::function<const JSAMPLE*(unsigned y)>& row)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = input;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Runs after the defaults and quality, which would overwrite its changes, and before
    // compression starts, which fixes them.
    set_up(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* line = const_cast<JSAMPROW>(row(info.next_scanline));
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg allocated this buffer and sets its final address and size on finishing; it is
    // copied, then freed here.
    QByteArray jpeg(reinterpret_cast<const char*>(bytes), qsizetype(size));
    std::free(bytes);
    return jpeg;
}

QByteArray baseline_jpeg(const QImage& image, int h_samp, int v_samp, int restart_rows, bool grey)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    return written_jpeg(
        source.width(), source.height(), JCS_EXT_BGRX, 4,
        [&](jpeg_compress_struct& info) {
            if (grey)
                jpeg_set_colorspace(&info, JCS_GRAYSCALE);
            // Set after the colour space, whose call resets the sampling factors. Chroma stays at
            // 1 x 1, so 2 x 2 here halves it both ways.
            info.comp_info[0].h_samp_factor = h_samp;
            info.comp_info[0].v_samp_factor = v_samp;
            info.restart_in_rows = restart_rows;
        },
        [&](unsigned y) { return source.constScanLine(int(y)); });
}

} // namespace kalv::test
