#include "catalogue.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace kalv {

bool DragStartTracker::should_start(QPoint pos)
{
    if (!start_ || (pos - *start_).manhattanLength() < QApplication::startDragDistance())
        return false;
    start_.reset();
    return true;
}

namespace {

// An entry wider than the list (five-digit numbers in the list's font) is drawn narrowed to
// fit, so the date and time always show whole and no sideways scrolling is needed.
class FittingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int room = view ? view->viewport()->width() - option.rect.left() : option.rect.width();
        const int needed = QStyledItemDelegate::sizeHint(option, index).width();
        if (needed <= room || room <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem wide = option;
        wide.rect.setWidth(needed);
        painter->save();
        painter->translate(option.rect.left(), 0);
        painter->scale(qreal(room) / needed, 1);
        painter->translate(-option.rect.left(), 0);
        QStyledItemDelegate::paint(painter, wide, index);
        painter->restore();
    }
};

} // namespace

ShotList::ShotList(QWidget* parent)
    : QListView(parent)
{
    // Uniform rows keep the first paint of tens of thousands of entries cheap.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new FittingDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ShotList::show_shots(ShotFolder& folder)
{
    setModel(&folder);
    // A click moves the current entry before it selects it, code selects before it moves the
    // current entry: both are followed, and the entry is announced once it is both.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &ShotList::announce_selection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ShotList::announce_selection);
}

void ShotList::announce_selection()
{
    if (const int index = selected_index(); index >= 0)
        emit entry_selected(index);
}

int ShotList::count() const
{
    return model() ? model()->rowCount() : 0;
}

QString ShotList::entry_text(int index) const
{
    return (index >= 0 && index < count()) ? model()->index(index, 0).data().toString() : QString();
}

int ShotList::selected_index() const
{
    const QModelIndex current = currentIndex();
    return (current.isValid() && selectionModel()->isSelected(current)) ? current.row() : -1;
}

void ShotList::set_selected_index(int index, Scroll scroll)
{
    if (index < 0 || index >= count()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex target = model()->index(index, 0);
    // A new current entry scrolls into view by itself while auto-scroll is on.
    const bool auto_scroll = hasAutoScroll();
    setAutoScroll(auto_scroll && scroll == Scroll::to_entry);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    setAutoScroll(auto_scroll);
    if (scroll == Scroll::to_entry)
        scrollTo(target);
}

QItemSelectionModel::SelectionFlags ShotList::selectionCommand(
    const QModelIndex& index, const QEvent* event) const
{
    // The selection always follows the current entry: no Ctrl-click can leave it unselected.
    Q_UNUSED(event);
    return index.isValid() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
}

QModelIndex ShotList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (selected_index() >= 0 || count() == 0)
        return QListView::moveCursor(action, modifiers);
    // From no selection the keys start from the ends, as a list box's do: Down selects entry 1.
    switch (action) {
    case MoveEnd:
        return model()->index(count() - 1, 0);
    case MovePageUp:
        return indexAt(QPoint(0, 0));
    case MovePageDown: {
        const QModelIndex top = indexAt(QPoint(0, 0));
        QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
        if (!bottom.isValid())
            return model()->index(count() - 1, 0);
        if (visualRect(bottom).bottom() >= viewport()->height() && bottom.row() > top.row())
            bottom = model()->index(bottom.row() - 1, 0);
        return bottom;
    }
    default:
        return model()->index(0, 0);
    }
}

void ShotList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Qt makes the first row current on focus, which draws it as if chosen while nothing is.
    if (selected_index() < 0)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ShotList::keyPressEvent(QKeyEvent* event)
{
    const bool shift_f10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (event->key() == Qt::Key_Menu || shift_f10) {
        ask_for_menu();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit open_requested();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        emit delete_requested();
        return;
    }
    // A current row without selection would be the start of the move, not the entries' end.
    if (selected_index() < 0)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QListView::keyPressEvent(event);
}

void ShotList::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key has already asked for the menu from its key press.
    if (event->reason() == QContextMenuEvent::Keyboard)
        event->accept();
    else
        QListView::contextMenuEvent(event);
}

void ShotList::ask_for_menu()
{
    QPoint at;
    const int index = selected_index();
    if (index >= 0) {
        const QModelIndex entry = model()->index(index, 0);
        scrollTo(entry);
        const QRect rect = visualRect(entry);
        at = QPoint(rect.left() + rect.height(), rect.center().y());
    }
    emit menu_requested(viewport()->mapToGlobal(at));
}

void ShotList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The menu acts on the loaded shot; the press does not move the selection.
        event->accept();
        emit right_pressed(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    drag_.press(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void ShotList::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        if (drag_.should_start(event->position().toPoint()))
            emit drag_requested();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void ShotList::mouseReleaseEvent(QMouseEvent* event)
{
    drag_.release();
    QListView::mouseReleaseEvent(event);
}

void ShotList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second right press soon after the first still asks for the menu.
    if (event->button() == Qt::RightButton) {
        mousePressEvent(event);
        return;
    }
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit double_clicked();
}

} // namespace kalv
