#include "files.h"
#include "fixtures.h"
#include "jpeg_layouts.h"
#include "many_scans_jpeg.h"
#include "pictures.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace kalv;

class PlatformPictureTest : public QObject {
    Q_OBJECT
private slots:
    void picture_data();
    void picture();
    void reduced_for_a_box_data();
    void reduced_for_a_box();
    void stamp_follows_the_file();
    void decoded_alike_after_a_damaged_one();
    void same_picture_in_two_bands_data();
    void same_picture_in_two_bands();
    void made_from_the_planes_data();
    void made_from_the_planes();
    void made_smaller_by_averaging_data();
    void made_smaller_by_averaging();
};

namespace {

// A photo-like picture: a gradient under fine texture and grain, costly to code as a shot is.
QImage textured(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(48));
            image.setPixel(x, y,
                qRgb((x * 255 / size.width() + grain) % 256, (y * 3 + (x ^ y) % 40) % 256,
                    (seed * 50 + grain * 3 + x / 7) % 256));
        }
    return image;
}

// A photo's look: `colour` under a soft light, a fine wavy texture and grain, within the levels.
QImage photo_like(QSize size, QRgb colour, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double light = 40.0 * (double(x) / size.width() + double(y) / size.height() - 1.0);
            const double texture = 30.0 * std::sin(x * 0.7 + 2.1 * std::sin(y * 0.13 + seed))
                * std::cos(y * 0.55 + 1.7 * std::sin(x * 0.09 + seed));
            const auto channel = [&](int base) {
                return std::clamp(int(base + light + texture) + int(random.bounded(41)) - 20, 0, 255);
            };
            image.setPixel(
                x, y, qRgb(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour))));
        }
    return image;
}

// The largest difference of two pictures of the same size in any channel, and the mean one.
struct Difference {
    int most = 0;
    double mean = 0;
};

Difference difference(const QImage& one, const QImage& other)
{
    Difference found;
    double sum = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                found.most = std::max(found.most, std::abs(d));
                sum += std::abs(d);
            }
        }
    found.mean = sum / (3.0 * one.width() * one.height());
    return found;
}

QString described(const Difference& found)
{
    return QStringLiteral("mean %1, most %2").arg(found.mean, 0, 'f', 3).arg(found.most);
}

} // namespace

void PlatformPictureTest::picture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // 0 x 0: cannot be decoded
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    const QByteArray jpeg = test::encoded(image, "JPEG", 95);
    QImage big(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    const QByteArray big_jpeg = test::encoded(big, "JPEG", 95);
    const QByteArray png = test::encoded(image, "PNG", -1);
    // A valid header that claims 60000 x 60000 pixels.
    QByteArray bomb = jpeg;
    const qsizetype sof = bomb.indexOf("\xFF\xC0");
    QVERIFY(sof > 0);
    bomb[sof + 5] = char(0xEA);
    bomb[sof + 6] = char(0x60);
    bomb[sof + 7] = char(0xEA);
    bomb[sof + 8] = char(0x60);

    // A scan whose start and end make no sense for a baseline file (a warning), naming Huffman
    // tables the file has not defined (an error): turbojpeg reports the error as the warning
    // before it, and writes no row.
    QByteArray warned_then_failed = big_jpeg;
    const qsizetype scan = warned_then_failed.indexOf("\xFF\xDA");
    QVERIFY(scan > 0 && warned_then_failed[scan + 4] == 3);
    for (qsizetype c = scan + 6; c <= scan + 10; c += 2)
        warned_then_failed[c] = char(0x55);
    warned_then_failed[scan + 11] = char(0xA9);
    warned_then_failed[scan + 12] = char(0xA5);

    QTest::newRow("jpeg") << jpeg << QSize(64, 48);
    QTest::newRow("a warning, then an error") << warned_then_failed << QSize(0, 0);
    QTest::newRow("png named jpg") << png << QSize(64, 48);
    QTest::newRow("truncated keeps what decoded")
        << big_jpeg.left(big_jpeg.size() * 2 / 3) << QSize(320, 240);
    QTest::newRow("bomb") << bomb << QSize(0, 0);
    QTest::newRow("empty") << QByteArray() << QSize(0, 0);
    QTest::newRow("garbage") << QByteArray(5000, 'z') << QSize(0, 0);
    QTest::newRow("header only") << jpeg.left(20) << QSize(0, 0);
}

void PlatformPictureTest::picture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.jpg");
    test::write_file(path, bytes);
    const QImage image = platform::load_picture(path);
    QCOMPARE(image.size(), size);
    // The colour is checked for the plain JPEG row alone. JPEG is lossy, so each channel may be
    // off by up to 7.
    if (QByteArray(QTest::currentDataTag()) == "jpeg") {
        const QColor pixel = image.pixelColor(32, 24);
        QVERIFY2(qAbs(pixel.red() - 200) < 8 && qAbs(pixel.green() - 40) < 8 && qAbs(pixel.blue() - 10) < 8,
            qPrintable(pixel.name()));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
    }
    QVERIFY(platform::load_picture(dir.filePath("gone.jpg")).isNull());
}

void PlatformPictureTest::reduced_for_a_box_data()
{
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("box"); // empty: the natural size asked for
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("natural size asked") << QSize(3840, 2160) << QSize() << QSize(3840, 2160);
    // Half is 1920 x 1080 and covers 801 x 601. A quarter would be 960 x 540, and 540 rows are too
    // few.
    QTest::newRow("4K for the preview") << QSize(3840, 2160) << QSize(801, 601) << QSize(1920, 1080);
    // Half has 1080 rows, fewer than the 1202 asked for, so the full size is kept.
    QTest::newRow("4K for the preview at 2x") << QSize(3840, 2160) << QSize(1602, 1202) << QSize(3840, 2160);
    // Half of 1080 rows would not cover 601: the preview needs every row.
    QTest::newRow("1080p for the preview") << QSize(1920, 1080) << QSize(801, 601) << QSize(1920, 1080);
    QTest::newRow("an eighth covers") << QSize(6416, 4816) << QSize(801, 601) << QSize(802, 602);
    // 3300 / 4 is 825 and 2500 / 4 is 625, both enough; an eighth would be about 413 x 313.
    QTest::newRow("a quarter covers") << QSize(3300, 2500) << QSize(801, 601) << QSize(825, 625);
    // A picture is never enlarged to fill the box.
    QTest::newRow("smaller than the box") << QSize(320, 240) << QSize(801, 601) << QSize(320, 240);
}

void PlatformPictureTest::reduced_for_a_box()
{
    QFETCH(QSize, natural);
    QFETCH(QSize, box);
    QFETCH(QSize, decoded);
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.jpg");
    test::write_jpeg(path, natural, QColor(30, 160, 90));
    const platform::Picture picture = platform::read_picture(path, box);
    QCOMPARE(picture.image.size(), decoded);
    // The flag tells a caller that the image has fewer pixels than the file, so it must be true
    // exactly when the sizes differ.
    QCOMPARE(picture.reduced, decoded != natural);
    const QColor pixel = picture.image.pixelColor(decoded.width() / 2, decoded.height() / 2);
    QVERIFY2(qAbs(pixel.green() - 160) < 8, qPrintable(pixel.name()));
}

void PlatformPictureTest::stamp_follows_the_file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.jpg");
    test::write_jpeg(path, {32, 24});
    const std::optional<platform::FileStamp> first = platform::file_stamp(path);
    QVERIFY(first);
    QCOMPARE(platform::read_picture(path).stamp, first);
    QCOMPARE(platform::file_stamp(path), first);
    // Rewritten in place, with the same length: the modification time tells.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    QTest::qWait(20);
    file.seek(0);
    file.write(bytes);
    file.close();
    const std::optional<platform::FileStamp> rewritten = platform::file_stamp(path);
    QVERIFY(rewritten && rewritten != first);
    // Rewritten again with the same length and its modification time put back: the change time tells.
    test::rewrite_keeping_size_and_time(path, {16, 12}, Qt::red);
    const std::optional<platform::FileStamp> put_back = platform::file_stamp(path);
    QVERIFY(put_back && put_back != rewritten);
    QCOMPARE(put_back->size, rewritten->size);
    QCOMPARE(put_back->modified_ns, rewritten->modified_ns);
    QCOMPARE(platform::read_picture(path).stamp, put_back);
    // Replaced by another file with the same bytes and time: another inode.
    const QString other = dir.filePath("other.jpg");
    QVERIFY(QFile::copy(path, other));
    QFile copy(other);
    QVERIFY(copy.open(QIODevice::ReadWrite));
    QVERIFY(copy.setFileTime(QFileInfo(path).lastModified(), QFileDevice::FileModificationTime));
    copy.close();
    QVERIFY(QFile::remove(path) && QFile::rename(other, path));
    const std::optional<platform::FileStamp> replaced = platform::file_stamp(path);
    QVERIFY(replaced && replaced != put_back);
    QVERIFY(QFile::remove(path));
    QCOMPARE(platform::file_stamp(path), std::nullopt);
    QCOMPARE(platform::read_picture(path).stamp, std::nullopt);
}

void PlatformPictureTest::decoded_alike_after_a_damaged_one()
{
    QImage busy(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < busy.height(); ++y)
        for (int x = 0; x < busy.width(); ++x)
            busy.setPixel(x, y, qRgb(x / 3, y / 2, (x * 7 + y * 13) % 256));
    const QByteArray jpeg = test::encoded(busy, "JPEG", 85);
    // Damaged tables, and a header claiming more rows and columns than the scan holds.
    QByteArray bad_tables = jpeg;
    for (qsizetype i = jpeg.indexOf("\xff\xdb") + 5; i < jpeg.indexOf("\xff\xda"); i += 23)
        bad_tables[i] = char(bad_tables[i] ^ 0x24);
    QByteArray claims_more = jpeg;
    const qsizetype sof = claims_more.indexOf("\xff\xc0");
    claims_more[sof + 5] = char(2000 >> 8);
    claims_more[sof + 6] = char(2000 & 0xff);
    claims_more[sof + 7] = char(2000 >> 8);
    claims_more[sof + 8] = char(2000 & 0xff);
    const QSize box(801, 601);
    const QImage alone = platform::decode_picture(claims_more, platform::max_picture_pixels, box);
    QCOMPARE(alone.size(), QSize(1000, 1000));
    platform::decode_picture(bad_tables, platform::max_picture_pixels, box);
    QCOMPARE(platform::decode_picture(claims_more, platform::max_picture_pixels, box), alone);
}

void PlatformPictureTest::same_picture_in_two_bands_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("box");
    const QByteArray full_hd = test::baseline_jpeg(textured({1920, 1080}, 1), 2, 2);
    const QByteArray odd = test::baseline_jpeg(textured({1001, 777}, 2), 2, 2);
    const QByteArray restarts = test::baseline_jpeg(textured({1024, 769}, 3), 2, 2, 1);
    QTest::newRow("1080p 4:2:0 for the preview") << full_hd << QSize(801, 601);
    QTest::newRow("odd sizes 4:2:0") << odd << QSize(400, 301);
    QTest::newRow("4:4:4") << test::baseline_jpeg(textured({999, 700}, 4), 1, 1) << QSize(333, 250);
    QTest::newRow("4:2:2") << test::baseline_jpeg(textured({998, 701}, 5), 2, 1) << QSize(500, 700);
    QTest::newRow("grey") << test::baseline_jpeg(textured({800, 640}, 6), 1, 1, 0, true) << QSize(300, 200);
    QTest::newRow("restart markers") << restarts << QSize(640, 480);
    QTest::newRow("restart markers, cut in the lower band")
        << restarts.left(restarts.size() * 9 / 10) << QSize(640, 480);
    QTest::newRow("cut in the lower band") << full_hd.left(full_hd.size() * 4 / 5) << QSize(801, 601);
    QTest::newRow("cut in the upper band") << full_hd.left(full_hd.size() / 4) << QSize(801, 601);
    QByteArray scrambled = odd;
    for (qsizetype i = odd.size() * 3 / 4; i < odd.size() * 3 / 4 + 400; i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5a);
    QTest::newRow("damaged in the lower band") << scrambled << QSize(400, 301);
    QTest::newRow("kept at its size") << odd << QSize(1001, 777);
    QTest::newRow("decoded at half, then made smaller")
        << test::baseline_jpeg(textured({2002, 1400}, 7), 2, 2) << QSize(801, 601);
    QTest::newRow("wider than the box, lower")
        << test::baseline_jpeg(textured({1600, 500}, 8), 2, 2) << QSize(801, 601);
    QTest::newRow("progressive: in one band") << test::many_scans_jpeg(900, 700, 10) << QSize(400, 300);
}

// Decoded in two bands, however the second thread comes to it, a shot is the picture decoded in
// one piece and then made smaller, pixel for pixel: at the seam, at a damaged or missing end.
void PlatformPictureTest::same_picture_in_two_bands()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, box);
    const QImage decoded = platform::decode_picture(bytes, platform::max_picture_pixels, box);
    QVERIFY(!decoded.isNull());
    const bool larger = decoded.width() > box.width() || decoded.height() > box.height();
    const QImage whole = larger ? platform::scale_to_box(decoded, box) : decoded;
    // Alone the decode averages the picture's planes instead: near it, also where the file is
    // damaged.
    bool whole_reduced = false;
    QSize natural;
    const QImage alone = platform::decode_picture_for_box(
        bytes, box, {}, platform::max_picture_pixels, &whole_reduced, &natural);
    QCOMPARE(alone.size(), whole.size());
    QVERIFY2(difference(alone, whole).mean < 1, qPrintable(described(difference(alone, whole))));

    using Start = std::function<void(std::function<void()>)>;
    std::vector<std::unique_ptr<QThread>> threads;
    const std::vector<std::pair<const char*, Start>> seconds{
        {"at once", [](const std::function<void()>& work) { work(); }},
        {"never", [](const std::function<void()>&) {}},
        {"on a thread",
            [&](std::function<void()> work) {
                threads.emplace_back(QThread::create(std::move(work)));
                threads.back()->start();
            }},
    };
    for (const auto& [how, start] : seconds) {
        // The memory a decode is given may be a picture's of its size just let go: one of a colour
        // none of its rows has, so a row left out shows.
        QImage(box, QImage::Format_RGB32).fill(Qt::magenta);
        bool reduced = false;
        QSize banded_natural;
        const QImage banded = platform::decode_picture_for_box(
            bytes, box, {start, 0}, platform::max_picture_pixels, &reduced, &banded_natural);
        for (const auto& thread : threads)
            thread->wait();
        threads.clear();
        QVERIFY2(banded == whole, how);
        QCOMPARE(reduced, whole_reduced);
        QCOMPARE(banded_natural, natural);
    }
}

void PlatformPictureTest::made_from_the_planes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("most"); // the largest difference allowed in a channel
    QImage gradient(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 1919, 40 + y * 180 / 1079, 230 - (x + y) * 200 / 2998));
    QImage flat(1000, 700, QImage::Format_RGB32);
    flat.fill(QColor(212, 64, 30));
    const QImage photo = photo_like({1920, 1080}, qRgb(120, 150, 90), 11);
    const QImage vivid = photo_like({1920, 1080}, qRgb(230, 40, 60), 12);
    QTest::newRow("1080p 4:2:0 for the preview") << test::baseline_jpeg(photo, 2, 2) << QSize(801, 601) << 3;
    QTest::newRow("vivid") << test::baseline_jpeg(vivid, 2, 2) << QSize(801, 601) << 10;
    QTest::newRow("a gradient") << test::baseline_jpeg(gradient, 2, 2) << QSize(801, 601) << 2;
    QTest::newRow("4:2:2") << test::baseline_jpeg(photo, 2, 1) << QSize(801, 601) << 3;
    QTest::newRow("4:4:0") << test::baseline_jpeg(photo, 1, 2) << QSize(801, 601) << 3;
    QTest::newRow("4:4:4") << test::baseline_jpeg(photo, 1, 1) << QSize(801, 601) << 4;
    const QImage photo_4k = photo_like({3840, 2160}, qRgb(90, 100, 160), 13);
    QTest::newRow("4K at half for the preview")
        << test::baseline_jpeg(photo_4k, 2, 2) << QSize(801, 601) << 3;
    QTest::newRow("4K for the preview at scale 2")
        << test::baseline_jpeg(photo_4k, 2, 2) << QSize(1602, 1202) << 3;
    QTest::newRow("odd sizes") << test::baseline_jpeg(photo_like({1001, 777}, qRgb(60, 60, 60), 14), 2, 2)
                               << QSize(400, 301) << 3;
    // Grain over a channel running from full to nothing: only the decode's own overshoot there,
    // cut at the levels' ends before averaging or not, tells the two apart.
    QTest::newRow("sharp edges at full level")
        << test::baseline_jpeg(textured({1920, 1080}, 15), 2, 2) << QSize(801, 601) << 40;
    QTest::newRow("a flat colour, exactly") << test::baseline_jpeg(flat, 2, 2) << QSize(333, 250) << 0;
    QTest::newRow("grey, exactly") << test::baseline_jpeg(photo, 1, 1, 0, true) << QSize(801, 601) << 0;
}

// A picture averaged from its luma and chroma planes looks as the one decoded whole, converted,
// then made smaller: within half a level on average, a few levels at most (more only where a
// channel is cut at its full level).
void PlatformPictureTest::made_from_the_planes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, box);
    QFETCH(int, most);
    const QImage planes = platform::decode_picture_for_box(bytes, box);
    const QImage whole
        = platform::scale_to_box(platform::decode_picture(bytes, platform::max_picture_pixels, box), box);
    QCOMPARE(planes.size(), box);
    const Difference found = difference(planes, whole);
    qInfo("%s", qPrintable(described(found)));
    QVERIFY2(found.mean < 0.5 && found.most <= most, qPrintable(described(found)));
}

void PlatformPictureTest::made_smaller_by_averaging_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("1080p into the preview") << QSize(1920, 1080) << QSize(801, 601);
    QTest::newRow("by a little") << QSize(803, 602) << QSize(801, 601);
    QTest::newRow("by much") << QSize(1500, 1300) << QSize(70, 45);
    QTest::newRow("one way only") << QSize(801, 1201) << QSize(801, 601);
    QTest::newRow("to a pixel") << QSize(37, 23) << QSize(1, 1);
}

// Each pixel of the smaller picture is the average of the part it covers: lines finer than a
// pixel become their grey, a flat colour stays itself, and the picture's mean is kept.
void PlatformPictureTest::made_smaller_by_averaging()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QImage flat(from, QImage::Format_RGB32);
    flat.fill(QColor(37, 200, 121));
    const QImage flat_small = platform::scale_to_box(flat, to);
    QCOMPARE(flat_small.size(), to);
    QCOMPARE(flat_small.pixelColor(to.width() - 1, to.height() - 1), QColor(37, 200, 121));
    QCOMPARE(flat_small.pixelColor(to.width() / 2, 0), QColor(37, 200, 121));

    const QImage picture = textured(from, 9);
    const QImage small = platform::scale_to_box(picture, to);
    const auto mean = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qRed(image.pixel(x, y)) + qGreen(image.pixel(x, y)) + qBlue(image.pixel(x, y));
        return sum / (3.0 * image.width() * image.height());
    };
    QVERIFY2(
        qAbs(mean(small) - mean(picture)) < 1.0, qPrintable(QString::number(mean(small) - mean(picture))));

    // Black and white lines, two rows and columns a pixel of the result, thinner than it.
    if (from.width() >= 2 * to.width() && from.height() >= 2 * to.height() && from.width() < 4 * to.width()) {
        QImage lines(to * 2, QImage::Format_RGB32);
        for (int y = 0; y < lines.height(); ++y)
            for (int x = 0; x < lines.width(); ++x)
                lines.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QColor grey = platform::scale_to_box(lines, to).pixelColor(to.width() / 3, to.height() / 3);
        QVERIFY2(qAbs(grey.red() - 128) <= 1 && qAbs(grey.green() - 128) <= 1, qPrintable(grey.name()));
    }
}

QTEST_GUILESS_MAIN(PlatformPictureTest)
#include "test_platform_picture.moc"
