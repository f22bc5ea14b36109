#pragma once
// Actions on the current shot: the right-button menu, copy into the tool's own folder, delete
// after a confirmation, and dragging the shot out as a file.

#include <QMenu>

namespace kalv {

// m_rightclick: the main window's screenshot menu, also popped up by the viewer in its variant
// (the info item in place of the view item).
class ShotMenu : public QMenu {
    Q_OBJECT
public:
    explicit ShotMenu(QWidget* parent = nullptr);

    QAction* m_right_view;
    QAction* m_right_infoview;
    QAction* m_right_copy;
    QAction* m_right_h1;
    QAction* m_right_delete;
    QAction* m_right_h2;
    QAction* m_right_cancel;
};

} // namespace kalv
