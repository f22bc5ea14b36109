#pragma once
// The screenshot catalogue: the folder listing, the visible list with its reloads and the folder
// switch, and the preview pane whose loaded shot every other action works on.

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace kalv {

// List text of one shot: "0001|yy/mm/dd hh:mm:ss" from the 0-based index and the file name.
QString shot_entry_text(int index, const QString& file_name);
// "Total Shots : N".
QString count_label_text(int count);
// The picture shown in place of a shot that cannot be decoded.
QImage undecodable_picture(const QString& file_name, QSize size);
// The ScreenShot folder inside `folder` (the game's, or the tool's own beside the program).
QString shot_folder_in(const QString& folder);

// The folder listing behind the list: one folder's *.jpg files with a current entry. The names
// are the list's rows too; each row's text is made from its index and name when it is shown.
class ShotFolder : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // Reads the listing of `folder`; false when it does not exist (the listing is then empty).
    bool set_folder(const QString& folder);
    // Reads the listing of the same folder again; false when it no longer exists. An unchanged
    // listing leaves the model as it is: no reset, so the list keeps its rows and selection.
    bool refresh();

    const QString& folder() const { return folder_; }
    const QStringList& names() const { return names_; }
    int count() const { return int(names_.size()); }

    int current() const { return current_; }
    void set_current(int index);
    QString current_name() const;
    // The path every action on the current shot uses.
    QString current_path() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::optional<QStringList> read_listing() const;
    void replace_names(QStringList names);

    QString folder_;
    QStringList names_;
    int current_ = -1;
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

// The visible list. Its selected index is the current selection: whenever it changes to an
// entry, by a click, the keyboard or set_selected_index, entry_selected is emitted at once.
class ShotList : public QListView {
    Q_OBJECT
public:
    explicit ShotList(QWidget* parent = nullptr);

    // Shows the folder's shots, following every change of its listing.
    void show_shots(ShotFolder& folder);
    int count() const;
    QString entry_text(int index) const;
    int selected_index() const;
    // -1 leaves the list without a selection and emits nothing.
    void set_selected_index(int index);

signals:
    void entry_selected(int index);
    void double_clicked();
    void right_pressed(QPoint global_pos);
    void drag_requested();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void announce_selection();

    DragStartTracker drag_;
    int announced_ = -1;
};

// The preview box: shows its picture stretched to fill the box and keeps the preview tag, which
// is not empty exactly while a shot is loaded. The picture is kept at full size for the viewer.
class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);

    void set_picture(QImage picture);
    const QImage& picture() const { return picture_; }
    void set_tag(const QString& tag) { tag_ = tag; }
    const QString& tag() const { return tag_; }

signals:
    void double_clicked();
    void right_pressed(QPoint global_pos);
    void drag_requested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    QImage scaled_; // the picture at the box's size, made once per picture
    QString tag_;
    DragStartTracker drag_;
};

// The main window's widgets the catalogue drives; the window lays them out and owns them.
struct CatalogueWidgets {
    QLabel* count_label = nullptr;
    ShotList* shot_list = nullptr;
    QCheckBox* auto_reload_box = nullptr;
    PreviewPane* preview = nullptr;
    QPushButton* slideshow_button = nullptr;
    QLabel* percent_label = nullptr; // double-clicked to switch folders; red while the own one is listed
};

// A placeholder picture, decoded the first time it is shown: the one for an empty list is never
// decoded while the folder has shots.
class PlaceholderPicture {
public:
    PlaceholderPicture() = default; // none: a null picture
    explicit PlaceholderPicture(QString path)
        : path_(std::move(path))
    {
    }
    const QImage& picture();

private:
    QString path_;
    QImage picture_;
};

struct Placeholders {
    PlaceholderPicture first_image; // entries but none selected
    PlaceholderPicture no_image; // an empty list
};

// Behaviour of the catalogue and the preview: the refill, the reloads, the folder switch and
// load_preview, the hub every selection goes through.
class Catalogue : public QObject {
    Q_OBJECT
public:
    Catalogue(CatalogueWidgets widgets, Placeholders placeholders, const QString& program_folder,
        QObject* parent = nullptr);

    // Lists the game's ScreenShot folder with no entry selected and no shot loaded; false when it
    // does not exist.
    bool open_game_folder(const QString& game_path);

    void load_preview();
    // Re-reads the current folder and selects the remembered index again.
    void reload();
    // Re-reads the folder after the entry at `removed_index` was deleted (or failed to be): selects
    // the entry above it (or the last one left), or shows the placeholder when it was the first.
    void reload_after_delete(int removed_index);
    // Lists the other folder: the tool's own ScreenShot folder or the game's again.
    void switch_folder();

    const ShotFolder& folder() const { return folder_; }
    ShotList& list() const { return *w_.shot_list; }
    PreviewPane& preview() const { return *w_.preview; }
    const QString& preview_tag() const { return w_.preview->tag(); }
    bool shot_loaded() const { return !preview_tag().isEmpty(); }
    QTimer& reload_timer() const { return *reload_timer_; }
    const QString& own_shot_folder() const { return own_shots_; }
    bool own_folder_listed() const { return own_folder_listed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void list_from_start();
    void make_last_current();
    void show_placeholder();
    void set_count_label();
    // Empties the preview tag and disables the slideshow button.
    void clear_preview_tag();
    void auto_reload_toggled();
    void restore_selection(int remembered);

    CatalogueWidgets w_;
    Placeholders placeholders_;
    QString own_shots_;
    QString game_shots_;
    bool own_folder_listed_ = false;
    ShotFolder folder_;
    QTimer* reload_timer_;
};

} // namespace kalv
