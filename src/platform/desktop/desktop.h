#pragma once
// The program's place on the desktop: opening web addresses, work held until the main window is
// up, the task bar, window frames and sizes, fonts, message boxes, and the end of its process.

#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QFont;
class QWidget;

namespace kalv::platform {

// background.h: work on Qt's thread pool, the one way the program starts a thread.
template <typename T> class Background;

// The shell's "Open" of a web address in the user's browser; failures are not reported.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QString& url, const QString& working_folder) = 0;
};
std::unique_ptr<UrlOpener> make_url_opener();

// How long after a window is shown the work waiting for its first paint goes without one: long
// after a window on screen is painted, so only one that is not (started minimised, on another
// workspace, never exposed) waits this long.
inline constexpr int unpainted_window_up_ms = 2000;
// How long after the first paint the work waiting for the window's opening goes all the same: an
// ordinary opening picture (up to 4K, 20-40 ms on two busy cores) is in well before, and a huge
// one (an 8192 x 8192 shot takes 600 ms) holds the rest back by no more than a moment.
inline constexpr int window_opening_most_ms = 120;
enum class WindowUp {
    painting, // as its first paint begins, before the window is drawn
    painted, // after its first paint
    opened, // and once what it opens with is in: see hold_window_opening
};
// Runs `run` once, from the event loop, once `window` is up: after its first paint is done, so
// work the user does not see yet never holds up the first picture of the window, or when no paint
// has come unpainted_window_up_ms after it was shown, then. Work for WindowUp::opened runs after
// the painted work and, if the window's opening is held, once it ends. Work for
// WindowUp::painting runs as the first paint begins, before the window draws itself (keep it
// short: it holds that paint), or without a paint before the painted work. Asked for once the
// window is up, it runs at the loop's next turn. Never runs while the window has not been shown, nor
// once it is gone.
void run_once_window_is_up(QWidget* window, std::function<void()> run, WindowUp when = WindowUp::painted);
// Asked before the window is up: the work for WindowUp::opened also waits for
// end_window_opening(window), or window_opening_most_ms after the first paint, whichever comes
// first. A window up without a paint is not held: nothing it opens with is seen.
void hold_window_opening(QWidget* window);
void end_window_opening(QWidget* window);

// Keeps a top-level window out of the task bar (call after show(); a call before show() also
// marks the window as it is mapped, so it never flashes up in the task bar).
void keep_out_of_taskbar(QWidget* window);
// The frame the window manager will put around a top-level window once it is shown, asked for
// before it is (the question makes the native window), so that the window appears where it
// belongs at once. The window manager answers in its own time: asked early, whatever is done
// before answer() overlaps that wait.
class FrameQuestion {
public:
    explicit FrameQuestion(QWidget* window);
    // In logical pixels; empty when it cannot be told in advance (waits a quarter second at most).
    QMargins answer() const;

private:
    QWidget* window_;
    std::uint32_t answer_property_ = 0; // none: no answer will come
};

// Gives a created top-level window exactly this size in the screen's own pixels. Qt sizes windows
// in logical pixels, which at a fractional scale (1.25, 1.5) cannot reach every pixel size.
// Where the window system cannot be told (offscreen), nothing happens.
void set_device_size(QWidget* window, QSize device_pixels);

// Starts reading the system's font configuration ahead of the first text; call first in main.
void warm_up_fonts();

// Looks up `fonts` and the fonts that stand in for the characters of `text` they lack, in the
// background: the font database keeps what it found, so the first paint finds it ready. Call once
// the application object exists; the application must outlive the returned work.
[[nodiscard]] Background<void> warm_up_fallbacks(QList<QFont> fonts, QString text);

// "ＭＳ ゴシック" asked for by name, with the installed CJK gothic standing in where it is missing.
QFont gothic_font(qreal points, bool bold = false);

// Modal message boxes by their role: an error, a warning, a question answered Yes or No (with the
// warning's icon, Yes by default, Esc for No), and information.
enum class BoxKind { error, warning, question, information };
// Returns true for OK or Yes.
bool message_box(QWidget* parent, BoxKind kind, const QString& title, const QString& text);

// Hands the memory freed in every thread's heap back to the system. Takes a few milliseconds;
// the next use of that memory costs page faults: for once the work has come to rest.
void return_freed_memory();

// The exit status, to return from main once every window is gone and the program's own teardown
// is done; on Windows the process ends here instead (process_end.cpp says why).
int end_process(int status);

} // namespace kalv::platform
