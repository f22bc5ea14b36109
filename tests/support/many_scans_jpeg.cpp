#include "many_scans_jpeg.h"

#include "jpeg_writer.h"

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
    const std::vector<jpeg_scan_info> script = scan_script(scans);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    return written_jpeg(
        width, height, JCS_RGB, 3,
        [&](jpeg_compress_struct& info) {
            info.scan_info = script.data();
            info.num_scans = int(script.size());
        },
        [&](unsigned y) {
            for (int x = 0; x < width; ++x) {
                row[std::size_t(x) * 3] = JSAMPLE(x * 255 / width);
                row[std::size_t(x) * 3 + 1] = JSAMPLE(y * 255 / unsigned(height));
                row[std::size_t(x) * 3 + 2] = JSAMPLE((x ^ y) & 0xff);
            }
            return row.data();
        });
}

} // namespace kalv::test
