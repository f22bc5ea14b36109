#pragma once
// Small fixtures the tests make for themselves: generated JPEGs in a game folder beside a
// program folder with its settings file, and a way to answer modal boxes and menus.

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

class QWidget;

namespace kalv::test {

void write_file(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray read_file(const QString& path);
// Every entry of `folder`, hidden ones included, by name.
QStringList names_in(const QString& folder);
// `image` in `format` ("JPEG", "PNG") at `quality` (-1: the format's own).
QByteArray encoded(const QImage& image, const char* format = "JPEG", int quality = 90);
// A JPEG of one colour.
QByteArray jpeg_of(QSize size, QColor colour = QColor(90, 120, 200), int quality = 90);
void write_jpeg(const QString& path, QSize size, QColor colour = QColor(90, 120, 200));
// Rewrites the JPEG at `path` in place with a smaller picture of `size`, padded to the old length,
// and puts its old modification time back, as `touch -r` would: only the change time tells.
void rewrite_keeping_size_and_time(const QString& path, QSize size, QColor colour);
// "kalvshot0906dd_hhmmss.jpg" with a distinct time for each i.
QString shot_name(int i);
// Runs a tool the fixtures are made with (sox, lame, ...): empty, or why it did not succeed.
QString run_tool(const QString& program, const QStringList& arguments);

// root/prog (the program folder, with ScreenShot/ and kalv_sst.ini) and root/game/ScreenShot.
class GameFixture {
public:
    explicit GameFixture(int shots = 0, QSize size = {80, 60});
    QString program() const { return root_.filePath(QStringLiteral("prog")); }
    QString game() const { return root_.filePath(QStringLiteral("game")); }
    QString shots() const { return game() + QStringLiteral("/ScreenShot"); }
    QString own_shots() const { return program() + QStringLiteral("/ScreenShot"); }
    QString shot(int i) const { return shots() + QLatin1Char('/') + shot_name(i); }
    void write_ini(const QByteArray& content) const;

private:
    QTemporaryDir root_;
};

template <typename T> T* child(const QObject& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Counts the events of one type that reach `target` while it lives.
class EventCounter : public QObject {
public:
    EventCounter(QObject* target, QEvent::Type type, int& count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEvent::Type type_;
    int& count_;
};

// A left double-click at `at` inside `target`, delivered through its window as the pointer's.
void double_click(QWidget* target, QPoint at = {100, 100});

// A dark desktop palette as Plasma's Breeze Dark hands it to Qt applications.
QPalette dark_palette();

// What a message box showed before it was answered.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    bool seen = false;
    QStringList lines; // the text as the box laid it out, one entry per line on screen
};

// Runs `act` on each modal dialog or pop-up menu that appears (polling from inside its nested
// event loop) until `act` says it answered the one it waited for; an `act` that never does answers
// every one while the answerer lives. Past the deadline (none with no_deadline) it closes whatever
// is open, so a broken test fails instead of hanging; `timed_out` then says so.
class ModalAnswerer {
public:
    using Act = std::function<bool(QWidget*)>;
    static constexpr int no_deadline = 0;
    explicit ModalAnswerer(Act act, int deadline_ms = 10000);
    ~ModalAnswerer();
    bool timed_out() const { return timed_out_; }
    bool answered() const { return answered_; }

private:
    void poll();

    Act act_;
    QTimer timer_;
    int remaining_;
    bool deadline_;
    bool timed_out_ = false;
    bool answered_ = false;
    bool acting_ = false; // an act that runs an event loop sees the same widget again
};

// Answers the next QMessageBox (the next one `wanted` accepts, when given) with `button` and
// records what it showed.
std::unique_ptr<ModalAnswerer> answer_message_box(
    SeenBox& seen, QMessageBox::StandardButton button, const std::function<bool(QMessageBox*)>& wanted = {});

// Answers every message box while it lives, Yes where it asks and OK otherwise, after showing it
// to `look` with the box still open (for a test that changes the world behind it).
std::unique_ptr<ModalAnswerer> answer_every_message_box(
    std::function<void(QMessageBox*)> look, int deadline_ms = ModalAnswerer::no_deadline);

// Runs `act` on the next pop-up menu of type Menu while it is open.
template <typename Menu = QMenu, typename Act> std::unique_ptr<ModalAnswerer> answer_menu(Act act)
{
    return std::make_unique<ModalAnswerer>([act = std::move(act)](QWidget* widget) {
        auto* menu = qobject_cast<Menu*>(widget);
        if (menu == nullptr)
            return false;
        act(menu);
        return true;
    });
}

} // namespace kalv::test
