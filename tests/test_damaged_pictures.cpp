// A folder of damaged and disguised shots, walked through by selection: nothing crashes, memory
// stays bounded, and whenever the caption names a file, the preview shows that file's picture
// or the "cannot be shown" picture made for that name.

#include "hostile_files.h"
#include "many_scans_jpeg.h"
#include "pictures.h"
#include "window.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kalv;
using test::caption_of;
using test::double_click;
using test::GameFixture;

namespace {

enum class Expect { Shown, Refused, Either };

struct Damaged {
    QString name;
    QByteArray bytes;
    Expect expect;
    const char* link_to = nullptr; // planted as a link to this file instead of its bytes
};

// Detail everywhere, so the scan data is long and every cut lands in the middle of it.
QImage busy_picture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x / 3, y / 2, int(random.bounded(256))));
    return image;
}

qsizetype jpeg_marker(const QByteArray& jpeg, uchar marker)
{
    return jpeg.indexOf(QByteArray("\xff") + char(marker));
}

// Rewrites the size in the JPEG's frame header (baseline or progressive); the scan data stays that
// of the real picture.
QByteArray with_jpeg_size(QByteArray jpeg, int width, int height)
{
    const qsizetype baseline = jpeg_marker(jpeg, 0xc0);
    const qsizetype sof = baseline > 0 ? baseline : jpeg_marker(jpeg, 0xc2);
    Q_ASSERT(sof > 0);
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

QByteArray flipped(QByteArray bytes, qsizetype from, qsizetype to, qsizetype step)
{
    for (qsizetype i = from; i < to && i < bytes.size(); i += step)
        bytes[i] = char(bytes[i] ^ 0x24);
    return bytes;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header, checksum included, claims the given size.
QByteArray with_png_size(QByteArray png, quint32 width, quint32 height)
{
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

QList<Damaged> damaged_set()
{
    const QByteArray jpeg = test::encoded(busy_picture(), "JPEG", 85);
    const QByteArray png = test::encoded(busy_picture().scaled(64, 48), "PNG", 85);
    const qsizetype scan = jpeg_marker(jpeg, 0xda);
    const qsizetype tables = jpeg_marker(jpeg, 0xdb);
    QByteArray noise(4096, Qt::Uninitialized);
    QRandomGenerator random(11);
    for (char& c : noise)
        c = char(random.bounded(256));
    return {
        {"a00-good.jpg", jpeg, Expect::Shown},
        {"a01-zero-bytes.jpg", {}, Expect::Refused},
        {"a02-cut-after-start.jpg", jpeg.left(2), Expect::Refused},
        {"a03-cut-in-tables.jpg", jpeg.left(tables + 40), Expect::Refused},
        {"a04-cut-at-a-third.jpg", jpeg.left(jpeg.size() / 3), Expect::Shown},
        {"a05-cut-at-two-thirds.jpg", jpeg.left(jpeg.size() * 2 / 3), Expect::Shown},
        {"a06-no-end-marker.jpg", jpeg.left(jpeg.size() - 2), Expect::Shown},
        {"a07-flips-in-scan.jpg", flipped(jpeg, scan + 400, jpeg.size(), 997), Expect::Either},
        {"a08-flips-in-tables.jpg", flipped(jpeg, tables + 5, scan, 23), Expect::Either},
        {"a09-claims-60000x60000.jpg", with_jpeg_size(jpeg, 60000, 60000), Expect::Refused},
        {"a10-png-claims-60000x60000.jpg", with_png_size(png, 60000, 60000), Expect::Refused},
        {"a11-claims-8000x8000.jpg", with_jpeg_size(jpeg, 8000, 8000), Expect::Shown},
        {"a12-claims-height-0.jpg", with_jpeg_size(jpeg, 640, 0), Expect::Refused},
        {"a13-png-named-jpg.jpg", png, Expect::Shown},
        {"a14-random-bytes.jpg", noise, Expect::Refused},
        {"a15-text.jpg", "not a picture\n", Expect::Refused},
        {QStringLiteral(u"a16-named-\uFFFD.jpg"), jpeg, Expect::Shown},
        // Claims 0 bytes and reads without end.
        {"a17-link-to-endless-file.jpg", {}, Expect::Refused, test::endless_file},
        // Valid, small, and each scan another pass over the whole picture.
        {"a18-progressive-many-scans.jpg", test::many_scans_jpeg(640, 480, test::max_progressive_scans),
            Expect::Refused},
        {"a19-progressive-10-scans.jpg", test::many_scans_jpeg(640, 480, 10), Expect::Shown},
    };
}

long max_rss_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

class DamagedPicturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void through_selection();
    void through_viewer();
    void through_slideshow();
    void cleanup();
    void load_picture_of_non_files();
    void decoding_work_per_picture_data();
    void decoding_work_per_picture();
    void cleanupTestCase();

private:
    void start();
    // Started, with the viewer opened on the first shot by a double-click on the preview.
    ViewerWindow* open_viewer_on_first();
    // Empty when the caption names the current shot and the preview shows its picture: as
    // made for the preview box, or at its natural size while the viewer is open.
    QString mismatch(int expected_index, bool natural_size) const;
    ShotList& list() const { return *test::child<ShotList>(*window_, "lst_jpg"); }
    PreviewPane& preview() const { return *test::child<PreviewPane>(*window_, "img_pre"); }

    std::string not_utf8_name() const
    {
        return QFile::encodeName(game_.shots()).toStdString() + "/a16-named-\xff.jpg";
    }

    // A reader running away on the endless file fails here instead of taking the machine's memory.
    test::MemoryGuard memory_guard_{2048};
    GameFixture game_{0};
    QList<Damaged> set_;
    QList<QImage> decoded_;
    std::unique_ptr<MainWindow> window_;
};

void DamagedPicturesTest::initTestCase()
{
    set_ = damaged_set();
    for (const Damaged& shot : set_) {
        if (shot.link_to != nullptr)
            QVERIFY(QFile::link(shot.link_to, game_.shots() + '/' + shot.name));
        else
            test::write_file(game_.shots() + '/' + shot.name, shot.bytes);
        decoded_ << platform::decode_picture(shot.bytes);
        if (shot.expect != Expect::Either)
            QVERIFY2(decoded_.last().isNull() == (shot.expect == Expect::Refused), qPrintable(shot.name));
    }
    // Not files: none of them may be listed, so none is ever opened.
    QVERIFY(QDir(game_.shots()).mkdir("x.jpg"));
    QVERIFY(QFile::link(game_.shots() + "/nowhere", game_.shots() + "/dangling.jpg"));
    QCOMPARE(mkfifo(QFile::encodeName(game_.shots() + "/fifo.jpg").constData(), 0600), 0);
    // A name that is not UTF-8 cannot be named again: it decodes to the name of shot a16, so
    // listing it would show, copy or delete that one in its place.
    std::ofstream(not_utf8_name()) << "other";
}

void DamagedPicturesTest::cleanupTestCase()
{
    // Qt cannot name it, so it cannot remove it with the rest of the folder.
    std::filesystem::remove(not_utf8_name());
}

void DamagedPicturesTest::start()
{
    window_ = std::make_unique<MainWindow>(
        Services{nullptr, nullptr, nullptr, game_.program(), {}, read_game_path(game_.program())});
    QVERIFY(window_->load());
    window_->show();
    QStringList names;
    for (const Damaged& shot : set_)
        names << shot.name;
    QCOMPARE(window_->catalogue().folder().names().to_list(), names);
    QCOMPARE(list().count(), int(set_.size()));
}

ViewerWindow* DamagedPicturesTest::open_viewer_on_first()
{
    start();
    list().set_selected_index(0);
    double_click(&preview());
    return window_->viewer();
}

void DamagedPicturesTest::cleanup()
{
    window_.reset();
    // The largest picture allowed is 256 MiB; one refused header alone would have needed 14 GB.
    QVERIFY2(max_rss_mib() < 1536, qPrintable(QStringLiteral("max RSS %1 MiB").arg(max_rss_mib())));
}

QString DamagedPicturesTest::mismatch(int expected_index, bool natural_size) const
{
    const Catalogue& catalogue = window_->catalogue();
    const int i = list().selected_index();
    if (i != expected_index)
        return QStringLiteral("entry %1 selected, %2 expected").arg(i).arg(expected_index);
    const Damaged& shot = set_[i];
    if (catalogue.current().name != shot.name)
        return QStringLiteral("current shot %1 for entry %2").arg(catalogue.current().name, shot.name);
    if (catalogue.caption() != caption_of(i, shot.name))
        return QStringLiteral("caption \"%1\" for %2").arg(catalogue.caption(), shot.name);
    const QImage& shown = preview().picture();
    QImage expected = decoded_[i];
    // Decoded ahead, alone, a JPEG larger than the box is averaged from its planes instead.
    QImage alone;
    if (!natural_size) {
        // A picture larger than the box is decoded at a reduced scale and stretched to it.
        const QSize box = preview().device_size();
        expected = platform::decode_picture(shot.bytes, platform::max_picture_pixels, box);
        if (expected.width() > box.width() || expected.height() > box.height())
            expected = scale_to_box(expected, box);
        alone = platform::decode_picture_for_box(shot.bytes, box);
    }
    const bool right = decoded_[i].isNull() ? shown == undecodable_picture(shot.name, preview().size())
                                            : shown == expected || (!alone.isNull() && shown == alone);
    return right ? QString() : QStringLiteral("the preview does not show %1").arg(shot.name);
}

void DamagedPicturesTest::through_selection()
{
    start();
    ShotList& list = this->list();
    // Down the list by keys and back up: each step loads the shot under the new selection.
    list.setFocus();
    list.set_selected_index(0);
    QList<int> path;
    for (int i = 0; i < set_.size(); ++i)
        path << i;
    for (int i = int(set_.size()) - 2; i >= 0; --i)
        path << i;
    for (qsizetype step = 0; step < path.size(); ++step) {
        if (step > 0)
            QTest::keyClick(&list, path[step] > path[step - 1] ? Qt::Key_Down : Qt::Key_Up);
        QTRY_VERIFY(window_->catalogue().pictures().wanted() == nullptr);
        const QString wrong = mismatch(path[step], false);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        preview().repaint(); // the stretched copy is made as it is painted
    }
}

void DamagedPicturesTest::through_viewer()
{
    ViewerWindow* viewer = open_viewer_on_first();
    QVERIFY(viewer != nullptr);
    for (int i = 0; i < set_.size(); ++i) {
        if (i > 0)
            QTest::keyClick(viewer, Qt::Key_Right);
        QTRY_VERIFY(window_->catalogue().pictures().wanted() == nullptr);
        const QString wrong = mismatch(i, true);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // The viewer shows the preview's picture at its natural size, whatever the file held.
        const QImage& shown = preview().picture();
        QVERIFY(viewer->full_picture()->picture() == shown);
        QCOMPARE(viewer->size(), shown.size());
        QVERIFY(viewer->shows_current_shot());
        viewer->repaint();
    }
}

void DamagedPicturesTest::through_slideshow()
{
    ViewerWindow* viewer = open_viewer_on_first();
    QVERIFY(viewer != nullptr);
    int expected = 0;
    QStringList wrong;
    // Connected after the viewer's own step, so each check sees the shot the tick moved to.
    connect(viewer->slideshow_timer(), &QTimer::timeout, this, [&] {
        if (expected < set_.size() - 1)
            ++expected;
        // A picture still being decoded (a huge header's) leaves the one before on screen.
        if (window_->catalogue().pictures().wanted() != nullptr)
            return;
        const QString seen = mismatch(expected, true);
        if (!seen.isEmpty())
            wrong << seen;
        if (viewer->full_picture()->picture() != preview().picture())
            wrong << QStringLiteral("the viewer is not showing the preview at entry %1").arg(expected);
    });
    viewer->start_slideshow(1);
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->slideshow_timer()->isActive(), 30000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    QCOMPARE(expected, int(set_.size()) - 1);
    QCOMPARE(list().selected_index(), int(set_.size()) - 1);
    QTRY_VERIFY(window_->catalogue().pictures().wanted() == nullptr);
    const QString last = mismatch(expected, true);
    QVERIFY2(last.isEmpty(), qPrintable(last));
}

void DamagedPicturesTest::load_picture_of_non_files()
{
    // Listed once, then replaced or removed by another program before the preview reads it.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("x.jpg"));
    QVERIFY(platform::load_picture(dir.filePath("x.jpg")).isNull());
    QVERIFY(platform::load_picture(dir.filePath("gone.jpg")).isNull());
    QVERIFY(QFile::link(dir.filePath("gone.jpg"), dir.filePath("dangling.jpg")));
    QVERIFY(platform::load_picture(dir.filePath("dangling.jpg")).isNull());
    // A pipe would block the preview until someone writes to it.
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("fifo.jpg")).constData(), 0600), 0);
    QVERIFY(platform::load_picture(dir.filePath("fifo.jpg")).isNull());
}

void DamagedPicturesTest::decoding_work_per_picture_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("shown");
    const auto at_largest
        = [](int scans) { return with_jpeg_size(test::many_scans_jpeg(64, 64, scans), 8192, 8192); };
    QTest::newRow("10 scans, as a camera writes") << test::many_scans_jpeg(1920, 1080, 10) << true;
    QTest::newRow("500 scans of a small picture") << test::many_scans_jpeg(320, 240, 500) << true;
    QTest::newRow("501 scans of a small picture") << test::many_scans_jpeg(320, 240, 501) << false;
    QTest::newRow("20 scans of the largest picture") << at_largest(20) << true;
    QTest::newRow("21 scans of the largest picture") << at_largest(21) << false;
    QTest::newRow("200 scans of a 4K picture")
        << with_jpeg_size(test::many_scans_jpeg(64, 64, 200), 3840, 2160) << false;
}

// Each scan costs a pass over the whole picture; past the allowance the picture is refused.
void DamagedPicturesTest::decoding_work_per_picture()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, shown);
    QCOMPARE(!platform::decode_picture(jpeg).isNull(), shown);
}

QTEST_MAIN(DamagedPicturesTest)
#include "test_damaged_pictures.moc"
