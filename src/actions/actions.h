#pragma once
// Actions on the current shot: the right-button menu, copy into the tool's own folder, delete
// after a confirmation, and dragging the shot out as a file.

#include <QMenu>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <optional>

class QDrag;

namespace kalv {

class Catalogue;

// The screenshot menu. The main window has one; the viewer has its own, which shows the info
// item in place of the view item.
class ShotMenu : public QMenu {
    Q_OBJECT
public:
    explicit ShotMenu(QWidget* parent = nullptr);

    QAction* view_action;
    QAction* info_action;
    QAction* copy_action;
    QAction* first_separator;
    QAction* delete_action;
    QAction* second_separator;
    QAction* cancel_action;
};

// Pops `menu` up modally at `global_pos` while a shot is loaded, else does nothing. Returns once
// the menu has closed and the chosen item's action has finished.
void pop_up_shot_menu(QMenu& menu, const Catalogue& catalogue, QPoint global_pos);

// Copies the current shot into the tool's own folder (never created here) under its own name, replacing a
// file of that name without asking. Silent on success; a failure is shown in a box over `parent`.
void copy_current_shot(const Catalogue& catalogue, QWidget* parent);

// Asks, then deletes the current shot for good, re-reads the folder and selects the entry above
// (or the last one left), or puts up the placeholder when the first entry was deleted. A failed
// delete is shown in a box over `parent` and the folder is re-read all the same.
void delete_current_shot(Catalogue& catalogue, QWidget* parent);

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
