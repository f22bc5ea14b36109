#pragma once
// The full-size viewer window and the slideshow that steps it: the catalogue's loaded shot pixel
// for pixel in a borderless window, with a timed information overlay. The viewer keeps no shot of
// its own: it steps the catalogue and draws the picture the catalogue loaded.

#include "catalogue.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

class QScreen;
class QTimer;

namespace kalv {

class ShotMenu;

// "[i/n] " and the shot's caption without its first five characters (the entry number and the
// bar, so from the 10000th entry on the bar stays).
QString overlay_text(int selected_index, int count, const QString& caption);

// The overlay text laid out for `width` pixels of `metrics`: one line when it fits; otherwise the
// position, date and time first (broken only between them where even they are too wide) and the
// file name on a line of its own, its middle elided where it is wider still. The date and the
// time are never broken or elided.
QString overlay_lines(const QString& text, const QFontMetrics& metrics, int width);

// A label of the viewer's overlay: its text is the overlay text, drawn laid out for the room the
// viewer gives it, and it takes the size of what it draws.
class OverlayLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // Lays the text out for `width` pixels; call after setText, before adjustSize.
    void fit_to(int width);
    // What it draws: the text, laid out.
    const QString& lines() const { return lines_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString lines_;
};

// The number an answer begins with: blanks skipped, then digits with an optional sign, decimal
// point and exponent, up to the first character that cannot continue it; 0 when there is none.
// `used` receives how many characters were read, the blanks included (0 when there is none).
double slideshow_number(QStringView text, qsizetype* used = nullptr);
// Halfway cases go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
double round_half_even(double value);

struct SlideshowAnswer {
    enum class Kind {
        Refused, // empty, no leading number, or one not above 0: nothing happens
        NotAnInterval, // above 0, but not as a whole a number from 1 to 65535 once rounded
        Interval,
    };
    Kind kind = Kind::Refused;
    int interval_ms = 0;
};
// Full-width digits and signs count as their ASCII forms.
SlideshowAnswer read_slideshow_answer(const QString& answer);

inline constexpr QStringView slideshow_title = u"スライドショー";
inline constexpr QStringView slideshow_prompt = u"1枚あたりの秒数を指定してください\n単位：ミリ秒";
inline constexpr QStringView slideshow_default = u"5000";
// Decimals and exponents are read too (2.5, 1e3), so the box asks for a number, not a whole one;
// short lines, so the box never breaks them itself.
inline constexpr QStringView slideshow_interval_message = u"スライドショーの間隔は、ミリ秒の数だけで\n"
                                                          u"1から65535までの間で指定してください。\n"
                                                          u"（小数は丸めて使います）";

// The viewer's picture: the shot at its natural size, painted from the very QImage it was given.
class FullPicture : public QWidget {
    Q_OBJECT
public:
    explicit FullPicture(QWidget* parent = nullptr);
    // Takes the picture's natural size in the screen's pixels; never scales it.
    void set_picture(QImage picture);
    const QImage& picture() const { return picture_; }
    // Until the first picture is set: `picture` stretched to the shot's natural size.
    void set_stand_in(QImage picture, QSize natural);
    // Neither a picture nor a stand-in to show.
    bool blank() const { return picture_.isNull() && stand_in_.isNull(); }
    // Draws the part on the screen, and whatever else waits to be drawn in the window, at once.
    void draw_now();
    // Draws what came into sight of the picture set while it lay off the screen.
    void draw_uncovered();

signals:
    void double_clicked();
    void right_pressed(QPoint global_pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The part of this widget that lies on the desktop's screens.
    QRect on_screen() const;
    // Painting into the window's own backing store, not rendered elsewhere.
    bool painting_the_window() const;
    void fit_size(QSize natural);
    void paint(QRect area);

    QImage picture_;
    QImage replaced_; // shown until the picture's first frame
    QImage stand_in_;
    QRegion undrawn_; // off the screen when the picture was set or was to be drawn, not drawn since
};

// The viewer: a frameless top-level window with no owner, deleted when it is closed.
class ViewerWindow : public QWidget {
    Q_OBJECT
public:
    using Direction = kalv::Direction;

    // Copy and delete chosen in its menu are handed on through `shared_menu`, the main window's.
    ViewerWindow(Catalogue& catalogue, const ShotMenu& shared_menu);
    ~ViewerWindow() override;

    // Draws the loaded shot: fit_viewer, then show_shot_info, and paints the frame at once.
    void draw_current_shot();
    void fit_viewer();
    void show_shot_info();
    // Steps the catalogue one entry and draws the shot it loads; at the ends it changes nothing
    // at all. Reports whether it moved.
    bool step_shot(Direction direction);
    // The info item of the viewer's menu: shows the overlay, or hides it when shown.
    void toggle_info();
    // (Re)starts slideshow_timer from now with the given interval.
    void start_slideshow(int interval_ms);

    // First showing: centred on the main window's screen, but never with its top-left corner
    // outside the screen's available area; kept out of the task bar.
    void show_centred();
    // Showing an open viewer again: to the front, unchanged; one waiting for its first picture
    // comes up once it is drawn.
    void bring_to_front();

    // Once closed the window only waits for its deletion.
    bool closed() const { return closed_; }
    bool overlay_shown() const;
    // The shot it drew last is still the loaded one (copy and delete act on that one).
    bool shows_current_shot() const;

    FullPicture* full_picture() const { return full_picture_; }
    OverlayLabel* info_label(int index) const { return info_labels_.at(index); }
    QTimer* info_timer() const { return info_timer_; }
    QTimer* slideshow_timer() const { return slideshow_timer_; }
    ShotMenu& menu() const { return *menu_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window exactly as large as the shot in the screen's own pixels.
    void fit_screen_pixels();
    void pop_menu(QPoint global_pos);
    void show_overlay(const QString& text);
    void hide_overlay();
    void tell_preview_if_covered();
    // Draws what a change of the screen's size brings into sight.
    void follow_screen(QScreen* screen);
    // A picture of the catalogue's loaded shot has come: the one the viewer waits for, or a new
    // version of the one it shows.
    void draw_new_picture();
    void release_preview();

    Catalogue& catalogue_;
    ShotMenu* menu_;
    FullPicture* full_picture_;
    std::array<OverlayLabel*, 2> info_labels_;
    QTimer* info_timer_;
    QTimer* slideshow_timer_;
    Shot drawn_; // the shot drawn last; none when none was loaded
    QString drawn_overlay_; // the overlay text of the last draw
    bool closed_ = false;
    bool awaiting_ = false; // the loaded shot's picture is being decoded: drawn once it comes
    bool show_when_drawn_ = false; // opened with nothing to show yet
    QMetaObject::Connection screen_geometry_;
};

// The openers: a closed viewer is created and draws the loaded shot (only while a shot is loaded;
// otherwise nothing opens and nullptr comes back), an open one is only brought to the front.
ViewerWindow* open_viewer(QPointer<ViewerWindow>& viewer_slot, Catalogue& catalogue, const ShotMenu& menu);

// The modal input box of the slideshow; Cancel gives an empty answer.
QString ask_slideshow_interval(QWidget* parent);
// The slideshow button: asks for the interval, then opens the viewer and (re)starts slideshow_timer, or
// refuses.
void ask_interval_and_start(
    QPointer<ViewerWindow>& viewer_slot, Catalogue& catalogue, const ShotMenu& menu, QWidget* parent);

} // namespace kalv
