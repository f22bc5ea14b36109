#include "many_scans_jpeg.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace kalv::test {

namespace {

constexpr int coarsest_level = 10;

// One DC scan of all components, then for each component and AC coefficient its first scan at
// the coarsest bit level libjpeg writes and a refinement per level below: the order the standard
// requires. Coefficients left without scans are simply coarse; only the DC scan is required.
std::vector<jpeg_scan_info> scan_script(int scans)
{
    std::vector<jpeg_scan_info> script;
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int component = 0; component < 3; ++component) {
        for (int k = 1; k <= 63; ++k) {
            for (int level = coarsest_level; level >= 0; --level) {
                if (int(script.size()) == scans)
                    return script;
                const int previous = level == coarsest_level ? 0 : level + 1;
                script.push_back({1, {component, 0, 0, 0}, k, k, previous, level});
            }
        }
    }
    return script;
}

} // namespace

QByteArray many_scans_jpeg(int width, int height, int scans)
{
    if (scans < 1 || scans > max_progressive_scans || width < 1 || height < 1)
        std::abort();
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    const std::vector<jpeg_scan_info> script = scan_script(scans);
    cinfo.scan_info = script.data();
    cinfo.num_scans = int(script.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned y = cinfo.next_scanline;
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = JSAMPLE(x * 255 / width);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(y * 255 / unsigned(height));
            row[std::size_t(x) * 3 + 2] = JSAMPLE((x ^ y) & 0xff);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

} // namespace kalv::test
