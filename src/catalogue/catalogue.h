#pragma once
// The screenshot catalogue: the folder listing, the loaded shot every other action works on, the
// visible list with its reloads and the folder switch, and the preview pane.

#include "background.h"
#include "files.h"
#include "pictures.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QListView>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScreen;
class QTimer;

namespace kalv {

// List text of one shot: "0001|yy/mm/dd hh:mm:ss" from the 0-based index and the file name.
QString shot_entry_text(int index, const QString& file_name);
// "Total Shots : N".
QString count_label_text(int count);
// The picture shown in place of a shot that cannot be decoded.
QImage undecodable_picture(const QString& file_name, QSize size);
using platform::scale_to_box;
// The ScreenShot folder inside `folder` (the game's, or the tool's own beside the program).
QString shot_folder_in(const QString& folder);

// The folder listing behind the list: one folder's *.jpg files. The names are the list's rows
// too; each row's text is made from its index and name when it is shown.
class ShotFolder : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // Reads the listing of `folder`; false when it does not exist or cannot be read (the listing
    // is then empty).
    bool set_folder(const QString& folder);
    // Reads the listing of the same folder again; false when it no longer can. An unchanged
    // listing leaves the model as it is: no reset, so the list keeps its rows and selection.
    bool refresh();
    // The last read failed although the folder is there.
    bool unreadable() const { return unreadable_; }

    const QString& folder() const { return folder_; }
    const platform::FileNames& names() const { return names_; }
    int count() const { return int(names_.size()); }
    QString path_of(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The list asks for every row's index when it lays out a new listing: answered without the
    // two virtual calls of the base class.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Also notes whether a failure was a folder there but unreadable.
    std::optional<platform::FileNames> read_listing();
    void replace_names(platform::FileNames names);

    QString folder_;
    platform::FileNames names_;
    bool unreadable_ = false;
};

// Tells a press from the start of a drag: a drag begins once the pointer has moved the
// platform's drag distance with the left button held.
class DragStartTracker {
public:
    void press(QPoint pos) { start_ = pos; }
    void release() { start_.reset(); }
    // True once, when a held left button has moved far enough.
    bool should_start(QPoint pos);

private:
    std::optional<QPoint> start_;
};

// The visible list. Its selected entry shows the catalogue's loaded shot; whenever the selection
// changes to an entry, by a click, the keyboard or set_selected_index, entry_selected is emitted
// at once.
class ShotList : public QListView {
    Q_OBJECT
public:
    explicit ShotList(QWidget* parent = nullptr);

    // Shows the folder's shots, following every change of its listing.
    void show_shots(ShotFolder& folder);
    int count() const;
    QString entry_text(int index) const;
    int selected_index() const;
    // -1 leaves the list without a selection and emits nothing. The list scrolls to the entry
    // unless told to stay where the user has scrolled it.
    enum class Scroll { to_entry, stay };
    void set_selected_index(int index, Scroll scroll = Scroll::to_entry);

signals:
    void entry_selected(int index);
    void double_clicked();
    void right_pressed(QPoint global_pos);
    void drag_requested();
    // Keyboard counterparts of the double-click, the right button and the menu's delete item.
    void open_requested();
    void menu_requested(QPoint global_pos);
    void delete_requested();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void announce_selection();
    void ask_for_menu();

    DragStartTracker drag_;
};

// Decoded shots, all off the UI thread: the one wanted now, handed over once it is decoded, and
// the next ones decoded ahead so that a step finds its picture ready. A picture decoded ahead is
// handed out only while its file is unchanged.
// Memory, by design: the pictures held ahead are at most two and at most `ahead_bytes` together
// (a shot larger than half of that is decoded only once it is wanted); the decodes under way at
// once hold at most `decoding_bytes` together, or a single one of any size the folder can hold
// (a progressive JPEG also holds its coefficients meanwhile); a decode whose picture is no
// longer wanted is given up before it takes its memory, one already decoding ends unseen. What
// the decodes freed is handed back to the system once no picture has been asked for in
// `rest_after` and all are decoded: while the user steps, the decoding threads' heaps keep it
// for the next pictures, which then cost no page faults.
class ShotPictures : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 ahead_bytes = 72LL * 1024 * 1024; // two 3840 x 2160 pictures
    static constexpr qint64 decoding_bytes = 160LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds rest_after{500};

    struct Request {
        QString path;
        QSize box; // stretched to fill this many device pixels; empty: the natural size
        // For a natural-size picture decoded ahead: a copy stretched to this many device pixels
        // too, for a preview in sight beside the viewer.
        QSize stretched_box = {};
    };
    struct Decoded : platform::Picture {
        QImage stretched; // at the request's stretched box, when asked for and decoded ahead
    };
    using Show = std::function<void(Decoded)>;

    ShotPictures();
    ~ShotPictures() override;
    ShotPictures(const ShotPictures&) = delete;
    ShotPictures& operator=(const ShotPictures&) = delete;

    // Asks for the picture the file holds now. One decoded ahead that serves, with its file
    // unchanged since, goes to `show` at once, before this returns; else it is decoded in the
    // background and goes to `show` from the event loop. Only the picture asked for last is ever
    // shown: asking for another, or give_up_wanted, drops the one on its way.
    void want(const Request& request, Show show);
    void give_up_wanted();
    // Waits at most `most` for the wanted picture: true once it has been shown, before this
    // returns; false while it is still on its way.
    bool wait_for_wanted(std::chrono::milliseconds most);
    // The picture on its way, or none.
    const Request* wanted() const { return wanted_ ? &wanted_->request : nullptr; }
    // Starts decoding these ahead, once the wanted picture is decoded; any other picture held or
    // under way ahead is given up.
    void decode_ahead(const QList<Request>& requests);
    // Pictures held or under way ahead.
    int held() const;
    // Nothing is left to decode: the wanted picture was handed over, those ahead are decoded.
    bool all_ready() const;

signals:
    // A decode has ended, its picture decoded or not, handed over or not.
    void decode_ended();

public:
    // Runs on the decoding thread before each decode, with the shot's path (tests hold decodes
    // back with it); none by default.
    static void set_decode_hook(std::function<void(const QString& path)> hook);

    // What the decodes under way hold, shared with them.
    class Budget;
    struct Job;

private:
    struct Ahead {
        Request request;
        std::shared_ptr<Job> job;
        QFuture<Decoded> picture;
    };
    struct Wanted {
        Request request;
        std::shared_ptr<Job> job;
        Show show;
        QFuture<Decoded> picture;
        bool adopted = false; // started ahead, before it was wanted
    };
    std::vector<Ahead>::iterator find_serving(const Request& request);
    void start_ahead(const QList<Request>& requests);
    QFuture<Decoded> decode(const Request& request, const std::shared_ptr<Job>& job);
    void start_wanted(const Request& request, Show show);
    void wait_for(
        const Request& request, Show show, const std::shared_ptr<Job>& job, const QFuture<Decoded>& picture);
    void hand_over(const std::shared_ptr<Job>& job, Decoded picture);
    void drop_wanted();
    void drop_all();
    void hand_back_when_at_rest();

    std::unique_ptr<Budget> budget_;
    std::vector<Ahead> ahead_;
    std::optional<Wanted> wanted_;
    std::optional<QList<Request>> ahead_after_wanted_; // asked for while a wanted one was on its way
    QFutureWatcher<Decoded> watcher_;
    QTimer* at_rest_; // restarted by each request
    platform::BackgroundLane pool_; // last: going first, it waits for the decodes under way
};

// The preview box: shows its picture stretched to fill the box, at the screen's own resolution.
class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);

    // `stretched`, when it is the box's size in the screen's pixels, is shown instead of
    // stretching the picture for it.
    void set_picture(QImage picture, QImage stretched = {});
    // The shot as decoded: at its natural size, or already stretched to the box.
    const QImage& picture() const { return picture_; }
    // The picture at the box's size, once it was handed over or made; null until then.
    const QImage& stretched() const { return scaled_; }
    // The box in the screen's pixels.
    QSize device_size() const;
    // While a window lies over the whole box, a new picture is kept but not stretched for it;
    // that is done once the box can be seen again.
    void set_covered(bool covered);
    bool covered() const { return covered_; }

signals:
    void double_clicked();
    void right_pressed(QPoint global_pos);
    void drag_requested();
    // After each paint: what the box shows goes to the screen once the window's paint ends.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    QImage scaled_; // the picture at the box's size, made once per picture
    bool covered_ = false;
    bool stale_ = false; // a picture came while covered: not painted yet
    DragStartTracker drag_;
};

// The main window's widgets the catalogue drives; the window lays them out and owns them.
struct CatalogueWidgets {
    QLabel* count_label = nullptr;
    ShotList* shot_list = nullptr;
    QCheckBox* auto_reload_box = nullptr;
    PreviewPane* preview = nullptr;
    QPushButton* slideshow_button = nullptr;
    // Double-clicked to switch folders; red while the own one is listed. Its text is the music's
    // remaining share (show_music_remaining).
    QLabel* percent_label = nullptr;
};

// A placeholder picture, decoded the first time it is shown: the one for an empty list is never
// decoded while the folder has shots.
class PlaceholderPicture {
public:
    PlaceholderPicture() = default; // none: a null picture
    // Decoded when first asked for, or with `ahead` on a thread from now on, for the picture the
    // window opens with.
    explicit PlaceholderPicture(QString path, bool ahead = false);
    const QImage& picture();
    static QImage decode(const QString& path);

private:
    QString path_;
    QImage picture_;
    platform::Background<QImage> decoding_;
};

struct Placeholders {
    PlaceholderPicture first_image; // entries but none selected
    PlaceholderPicture no_image; // an empty list
};

// The loaded shot: its entry in the list, its file name and the path every action on it uses.
// None is loaded while the index is -1.
struct Shot {
    int index = -1;
    QString name;
    QString path;
    bool operator==(const Shot&) const = default;
};

// A step through the list: to the entry above, or the one below.
enum class Direction { Back, Forward };

// The owner of the loaded shot, and the behaviour around it: the refill, the reloads and the
// folder switch. The list's selection and the preview follow the loaded shot; whatever moves to
// another shot, a click in the list, a key in the viewer or a reload, goes through select.
class Catalogue : public QObject {
    Q_OBJECT
public:
    Catalogue(CatalogueWidgets widgets, Placeholders placeholders, const QString& program_folder,
        QObject* parent = nullptr);

    // Lists the game's ScreenShot folder with no entry selected and no shot loaded.
    enum class Opened { listed, missing, unreadable };
    Opened open_game_folder(const QString& game_path);

    const Shot& current() const { return current_; }
    bool shot_loaded() const { return current_.index >= 0; }
    int count() const { return folder_.count(); }
    // The loaded shot as the list shows it, " - " and its file name; empty while none is loaded.
    QString caption() const;
    // Loads the shot at `index` and selects its entry; the current one is read again when its
    // file has changed. Outside the listing nothing happens.
    void select(int index);
    // Selects the entry above or below the current one, or from none the first; false at the
    // ends, where nothing changes.
    bool step(Direction direction);

    // The loaded shot's picture at its natural size, as the file holds it now; the preview shows
    // the same one. A null picture while it is being decoded: picture_shown comes once it is
    // shown.
    QImage full_picture();
    // The preview's picture is the loaded shot's, at whatever size, and the size its file gives.
    bool preview_shows_loaded_shot() const;
    const QImage& preview_picture() const;
    QSize natural_size() const { return shown_natural_; }
    // While something shows natural-size pictures (the viewer), shots are loaded and decoded
    // ahead at that size; otherwise at the preview's.
    void set_natural_size_wanted(bool wanted);
    const ShotPictures& pictures() const { return pictures_; }
    // The screen the preview is on, and whether a window with the frame `frame` on the desktop
    // hides the whole preview (an empty frame hides nothing): a new picture is not stretched for
    // the preview while it is hidden.
    QScreen* screen() const;
    void set_preview_covered_by(QRect frame);

    // The music's remaining share, in the label of the folder switch.
    void show_music_remaining(const QString& text);

    // Re-reads the current folder and selects the current entry's position again.
    void reload();
    // Re-reads the folder after the current shot was deleted (or failed to be): keeps it selected
    // while it is still listed, else selects the entry above it (or the last one left), or shows
    // the placeholder when it was the first.
    void reload_after_delete();
    // Lists the other folder: the tool's own ScreenShot folder or the game's again.
    void switch_folder();
    // With no shot loaded, decodes the first entry's picture ahead: the first Down or click
    // selects it likeliest.
    void decode_first_ahead();
    // The same for the window's opening picture: opening_picture_in comes once a decode has
    // ended (with a picture wanted by then, once the preview has been painted after it), or at
    // once when there is nothing to decode.
    void decode_opening_picture();

    const ShotFolder& folder() const { return folder_; }
    QTimer& reload_timer() const { return *reload_timer_; }
    const QString& own_shot_folder() const { return own_shots_; }
    bool own_folder_listed() const { return own_folder_listed_; }

signals:
    // Another shot was loaded, or none, or the loaded one read again after its file changed:
    // what the actions act on, the caption or the picture changed.
    void current_changed();
    // A picture of the loaded shot that was decoded in the background, or decoded ahead, is shown.
    void picture_shown();
    // The picture the window opens with is decoded (or could not be), or none was to be.
    void opening_picture_in();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void opening_decode_ended();
    void list_from_start();
    void show_placeholder();
    void set_count_label();
    // Loads no shot and disables the slideshow button.
    void unload();
    void auto_reload_toggled();
    void restore_selection(int remembered);
    void entry_selected(int index);
    void select_and_load(int index, ShotList::Scroll scroll);
    void load(int index);
    ShotPictures::Request request_for(int index) const;
    void show_when_decoded(const ShotPictures::Request& request);
    // The loaded shot's picture is being decoded, asked for while its file was as it is now;
    // `natural`: at the file's own size.
    bool picture_on_its_way(bool natural) const;
    bool natural_picture_shown() const;
    void show_loaded(const QString& path, ShotPictures::Decoded picture);
    void decode_next(int index, int step);

    CatalogueWidgets w_;
    Placeholders placeholders_;
    QString own_shots_;
    QString game_shots_;
    bool own_folder_listed_ = false;
    ShotFolder folder_;
    QTimer* reload_timer_;
    ShotPictures pictures_;
    bool natural_size_wanted_ = false;
    Shot current_;
    // The version of the file when its wanted picture was asked for.
    std::optional<platform::FileStamp> wanted_stamp_;
    // The file the preview's picture was decoded from (the loaded shot's, or while the loaded
    // shot's is on its way the one before), its version, whether it is smaller than the file's,
    // and the size the file gives.
    QString shown_path_;
    std::optional<platform::FileStamp> shown_stamp_;
    bool shown_reduced_ = false;
    QSize shown_natural_;
    int step_ = 1; // the direction of the last move to another entry
};

} // namespace kalv
