#pragma once
// Actions on the current shot: the right-button menu, copy into the tool's own folder, delete
// after a confirmation, and dragging the shot out as a file.

#include <QMenu>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <memory>
#include <optional>

class QDrag;

namespace kalv {

class Catalogue;

namespace platform {
class FileToDelete;
}
// The shot a delete is for, its folder held from the moment it was named (the menu's opening).
using ShotToDelete = std::shared_ptr<const platform::FileToDelete>;

// The screenshot menu. The main window has one; the viewer has its own, which shows the info
// item in place of the view item. Copy and delete act on one shot: the one the menu was popped
// up for while it is open, else the current one; they are offered only while that shot is the
// current one, also when the preview moves on while the menu is open. A delete is for the file
// that was the shot's when the menu opened, whatever is renamed or linked in its place later.
class ShotMenu : public QMenu {
    Q_OBJECT
public:
    ShotMenu(const Catalogue& catalogue, QWidget* parent);

    // Pops up modally at `global_pos` for the shot at `shot_path`; returns the chosen item once
    // its action has finished (nullptr when none was chosen).
    QAction* pop_up_for(const QString& shot_path, QPoint global_pos);
    QString target() const;

    QAction* view_action;
    QAction* info_action;
    QAction* copy_action;
    QAction* first_separator;
    QAction* delete_action;
    QAction* second_separator;
    QAction* cancel_action;

signals:
    // Copy or delete chosen for the shot at `shot_path` (or `shot`); their boxes belong over
    // `over`, the window the menu was popped up from.
    void copy_chosen(const QString& shot_path, QWidget* over);
    void delete_chosen(const kalv::ShotToDelete& shot, QWidget* over);

private:
    void offer_shot_actions();

    const Catalogue& catalogue_;
    ShotToDelete popped_up_for_;
};

// Pops `menu` up modally at `global_pos` for the current shot while one is loaded, else does
// nothing. Returns once the menu has closed and the chosen item's action has finished.
void pop_up_shot_menu(ShotMenu& menu, const Catalogue& catalogue, QPoint global_pos);

// Copies the shot at `shot_path` into the tool's own folder (never created here) under its own
// name, replacing a file of that name without asking; only while it is the current shot, else a
// box over `parent` says so. Silent on success; a failure is shown in a box over `parent`.
void copy_shot(const Catalogue& catalogue, const QString& shot_path, QWidget* parent);

// Asks, then deletes the shot at `shot_path` for good, re-reads the folder and selects the entry
// above (or the last one left), or puts up the placeholder when the first entry was deleted. Only
// while it is the current shot, before and after the question, else a box says so. A failed
// delete is shown in a box over `parent`; the folder is re-read all the same and the shot, still
// there, stays selected. The file deleted is the one `shot` named, in the folder it was in then,
// or none: a file or folder swapped in meanwhile is left alone, and a box says so.
void delete_shot(Catalogue& catalogue, const platform::FileToDelete& shot, QWidget* parent);
// The same for the shot at `shot_path`, named now.
void delete_shot(Catalogue& catalogue, const QString& shot_path, QWidget* parent);

// The data of a dragged shot: one file URL in text/uri-list, which Qt hands to Windows as a
// file list. The path is the current shot's at the first request and stays that for the rest
// of the drag, also for a target that asks after the drag has ended.
class ShotMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit ShotMimeData(const Catalogue& catalogue);
    QStringList formats() const override;
    bool hasFormat(const QString& mime_type) const override;

protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override;

private:
    QPointer<const Catalogue> catalogue_;
    mutable std::optional<QString> path_;
};

// A drag of the current shot from `source`, copy being the only action allowed; nullptr while no
// shot is loaded.
QDrag* make_shot_drag(QWidget* source, const Catalogue& catalogue);
// Runs that drag until the button is released; does nothing while no shot is loaded. The viewer
// calls this for its picture too. What the target did is not looked at.
void start_shot_drag(QWidget* source, const Catalogue& catalogue);

} // namespace kalv
