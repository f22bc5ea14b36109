// The preview on a screen of more pixels than the window has points (run with QT_SCALE_FACTOR=2):
// the shot is painted at the screen's own resolution, not at the window's and then enlarged.

#include "window.h"

#include <QTest>

using namespace kalv;
using test::GameFixture;
using test::StartedWindow;

namespace {

// Black and white columns `stripe` pixels wide.
void write_stripes(const QString& path, QSize size, int stripe)
{
    QImage image(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        const QRgb colour = (x / stripe) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(x, y, colour);
    }
    QVERIFY(image.save(path, "JPEG", 95));
}

// The share of neighbouring pixels along the middle row that differ clearly.
double sharp_share(const QImage& painted)
{
    const int y = painted.height() / 2;
    int sharp = 0;
    for (int x = 1; x < painted.width(); ++x)
        sharp += qAbs(qGray(painted.pixel(x, y)) - qGray(painted.pixel(x - 1, y))) > 96;
    return double(sharp) / (painted.width() - 1);
}

} // namespace

class PreviewResolutionTest : public QObject {
    Q_OBJECT
private slots:
    void painted_at_device_resolution_data();
    void painted_at_device_resolution();
    void stretched_copy_shown_data();
    void stretched_copy_shown();
};

void PreviewResolutionTest::painted_at_device_resolution_data()
{
    QTest::addColumn<int>("times"); // the shot's size against the preview's pixels
    QTest::addColumn<int>("stripe");
    QTest::newRow("a shot of the preview's pixels") << 1 << 1;
    QTest::newRow("a shot of twice as many, halved as it is decoded") << 2 << 2;
}

void PreviewResolutionTest::painted_at_device_resolution()
{
    QFETCH(int, times);
    QFETCH(int, stripe);
    GameFixture game(1);
    StartedWindow s(game);
    QVERIFY(s.loaded);
    PreviewPane& preview = s.preview();
    QCOMPARE(preview.devicePixelRatioF(), 2.0);
    const QSize device = preview.size() * 2;
    QCOMPARE(preview.device_size(), device);
    write_stripes(game.shot(0), device * times, stripe);
    s.list().set_selected_index(0);
    QTRY_VERIFY(s.catalogue().pictures().all_ready());
    const QImage painted = preview.grab().toImage();
    QCOMPARE(painted.size(), device);
    // One-pixel columns on the screen: nearly every neighbour differs.
    QVERIFY2(sharp_share(painted) > 0.9, qPrintable(QString::number(sharp_share(painted))));
}

void PreviewResolutionTest::stretched_copy_shown_data()
{
    QTest::addColumn<int>("copy_scale"); // the copy's size against the box's pixels
    QTest::addColumn<bool>("shown");
    QTest::newRow("a copy of the box's pixels is shown") << 1 << true;
    QTest::newRow("one of another size is not") << 2 << false;
}

void PreviewResolutionTest::stretched_copy_shown()
{
    // A picture stretched ahead off the UI thread is painted as it is; the preview stretches
    // the shot itself only when the copy does not fit its box.
    QFETCH(int, copy_scale);
    QFETCH(bool, shown);
    PreviewPane preview;
    preview.resize(100, 80);
    QImage shot(1200, 900, QImage::Format_RGB32);
    shot.fill(Qt::red);
    QImage copy(preview.device_size() * copy_scale, QImage::Format_RGB32);
    copy.fill(Qt::blue);
    preview.set_picture(shot, copy);
    const QColor painted = preview.grab().toImage().pixelColor(50, 40);
    QCOMPARE(painted == QColor(Qt::blue), shown);
    QCOMPARE(painted == QColor(Qt::red), !shown);
}

QTEST_MAIN(PreviewResolutionTest)
#include "test_preview_resolution.moc"
