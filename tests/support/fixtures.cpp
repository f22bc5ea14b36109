/*
 * Generates the files, pictures and palette that tests run on, and answers modal windows in the
 * user's place. Pictures are encoded in memory, checked, then written through one file helper that
 * reports trouble with Qt Test's check macros. Windows are answered from a timer, because the code
 * that opened one is still inside its nested event loop; the answerer therefore has to be made
 * before the call that opens the window.
 */
#include "fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextLayout>
#include <filesystem>

namespace kalv::test {

// A failed check by default returns from this helper alone: the failure is recorded, yet the
// calling test runs on.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList names_in(const QString& folder)
{
    // System adds entries that are neither regular files nor folders, such as a named pipe or a
    // dangling link.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString run_tool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return program + QStringLiteral(" is not installed");
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (buffer.open(QIODevice::WriteOnly))
        image.save(&buffer, format, quality);
    return bytes;
}

QByteArray jpeg_of(QSize size, QColor colour, int quality)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, "JPEG", quality);
}

void write_jpeg(const QString& path, QSize size, QColor colour)
{
    const QByteArray bytes = jpeg_of(size, colour);
    // Without this check a failed encoding would pass: writing zero bytes out of zero succeeds and
    // leaves an empty file.
    QVERIFY2(!bytes.isEmpty(), qPrintable(path));
    write_file(path, bytes);
}

void rewrite_keeping_size_and_time(const QString& path, QSize size, QColor colour)
{
    QFile file(path);
    // ReadWrite keeps the old content, where WriteOnly alone would truncate the file before its
    // length is read.
    QVERIFY(file.open(QIODevice::ReadWrite));
    const std::filesystem::path native = QFileInfo(path).filesystemFilePath();
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(native);
    const qint64 length = file.size();
    QByteArray bytes = jpeg_of(size, colour);
    QVERIFY(!bytes.isEmpty());
    QVERIFY2(bytes.size() <= length, "the new picture must fit the old file");
    bytes.resize(length, '\0'); // decoders stop at the picture's end
    // Past the clock's step, so that the change time moves on even on a coarse clock.
    QTest::qWait(20);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), length);
    // Closing flushes the buffered bytes, which moves the modification time, so the old time can
    // only be put back afterwards.
    file.close();
    std::filesystem::last_write_time(native, modified); // to the nanosecond
}

EventCounter::EventCounter(QObject* target, QEvent::Type type, int& count)
    : type_(type)
    , count_(count)
{
    target->installEventFilter(this);
}

bool EventCounter::eventFilter(QObject*, QEvent* event)
{
    // Adds 1 or 0 to the caller's variable, which must outlive the counter; returning false then
    // lets the event go on to the target.
    count_ += event->type() == type_;
    return false;
}

QString shot_name(int i)
{
    // i = 75 gives day 25, minute 01 and second 15: kalvshot090625_120115.jpg. Names repeat from i
    // = 3600, where all three parts come round together.
    return QStringLiteral("kalvshot0906%1_12%2%3.jpg")
        .arg(10 + i % 20, 2, 10, QLatin1Char('0'))
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'));
}

GameFixture::GameFixture(int shots, QSize size)
{
    QDir(root_.path()).mkpath(QStringLiteral("prog/ScreenShot"));
    QDir(root_.path()).mkpath(QStringLiteral("game/ScreenShot"));
    // Steps of 37 degrees keep neighbouring shots apart in hue: 0, 37, 74, and shot 10 wraps round
    // to 10.
    for (int i = 0; i < shots; ++i)
        write_jpeg(shot(i), size, QColor::fromHsv(i * 37 % 360, 160, 200));
    write_ini(QDir::toNativeSeparators(game()).toLocal8Bit() + "\r\n");
}

void GameFixture::write_ini(const QByteArray& content) const
{
    write_file(program() + QStringLiteral("/kalv_sst.ini"), content);
}

QPalette dark_palette()
{
    QPalette dark;
    const QColor text(0xfc, 0xfc, 0xfc);
    const QColor window(0x31, 0x36, 0x3b);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::Base, QColor(0x1b, 0x1e, 0x20));
        dark.setColor(group, QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
        dark.setColor(group, QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
        dark.setColor(group, QPalette::Light, QColor(0x40, 0x46, 0x4c));
        dark.setColor(group, QPalette::Mid, QColor(0x25, 0x29, 0x2c));
        dark.setColor(group, QPalette::Dark, QColor(0x1b, 0x1e, 0x20));
        const QColor ink = group == QPalette::Disabled ? QColor(0xa1, 0xa9, 0xb1) : text;
        for (const QPalette::ColorRole role :
            {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
            dark.setColor(group, role, ink);
    }
    return dark;
}

ModalAnswerer::ModalAnswerer(Act act, int deadline_ms)
    : act_(std::move(act))
    , remaining_(deadline_ms)
    , deadline_(deadline_ms != no_deadline)
{
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll()
{
    // An act may run an event loop in which this timer fires again; those ticks are dropped and do
    // not count towards the deadline.
    if (acting_)
        return;
    // The deadline is counted in ticks: 10000 ms at 20 ms each run out on the 500th, which gives
    // up without calling the act. With no deadline the count just falls below zero.
    remaining_ -= timer_.interval();
    // A pop-up can be open on top of a modal dialog, so it is looked for first.
    QWidget* widget = QApplication::activePopupWidget();
    if (widget == nullptr)
        widget = QApplication::activeModalWidget();
    if (remaining_ <= 0 && deadline_) {
        timed_out_ = true;
        timer_.stop();
        while (QWidget* open = QApplication::activePopupWidget())
            open->close();
        if (auto* dialog = QApplication::activeModalWidget())
            dialog->close();
        return;
    }
    if (widget == nullptr || !widget->isVisible())
        return;
    acting_ = true;
    // After a false the timer keeps running, and the act gets the same window again on the next
    // tick if it is still open.
    const bool done = act_(widget);
    acting_ = false;
    if (done) {
        answered_ = true;
        timer_.stop();
    }
}

void double_click(QWidget* target, QPoint at)
{
    QWidget* top = target->window();
    // The event goes to the native window, which must already exist, and Qt picks the widget under
    // the point, so a child covering that spot gets the click.
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, at));
}

namespace {

// Lines as the label wraps them at its width: QLabel gives its text to a QTextLayout the same way.
QStringList laid_out_lines(const QLabel& label)
{
    QStringList lines;
    const int width = label.contentsRect().width();
    for (const QString& paragraph : label.text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label.font());
        layout.beginLayout();
        // A line has no length until its width is set, and the next line starts where it ended.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

std::unique_ptr<ModalAnswerer> answer_message_box(
    SeenBox& seen, QMessageBox::StandardButton button, const std::function<bool(QMessageBox*)>& wanted)
{
    return std::make_unique<ModalAnswerer>([&seen, button, wanted](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || (wanted && !wanted(box)))
            return false;
        QAbstractButton* default_button = box->defaultButton();
        // Recorded before the click, which closes the box. `seen` is held by reference and must
        // outlive the answerer.
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
            default_button ? box->standardButton(default_button) : QMessageBox::NoButton, true, {}};
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            seen.lines = laid_out_lines(*label);
        QAbstractButton* target = box->button(button);
        // A box without the wanted button has been recorded by now, but stays open and is tried
        // again until the deadline closes it.
        if (target == nullptr)
            return false;
        target->click();
        return true;
    });
}

std::unique_ptr<ModalAnswerer> answer_every_message_box(
    std::function<void(QMessageBox*)> look, int deadline_ms)
{
    return std::make_unique<ModalAnswerer>(
        [look = std::move(look)](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr)
                return false;
            if (look)
                look(box);
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
            // Reporting "not done" keeps the timer polling for later boxes, so answered() stays
            // false here.
            return false;
        },
        deadline_ms);
}

} // namespace kalv::test
