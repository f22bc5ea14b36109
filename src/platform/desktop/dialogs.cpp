/*
 * Shows a modal message box with the icon and buttons of its kind, and turns the button that ended
 * it into a bool.
 */
#include "desktop.h"

#include <QMessageBox>

namespace kalv::platform {

bool message_box(QWidget* parent, BoxKind kind, const QString& title, const QString& text)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case BoxKind::error:
        icon = QMessageBox::Critical;
        break;
    case BoxKind::warning:
        icon = QMessageBox::Warning;
        break;
    case BoxKind::question:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case BoxKind::information:
        icon = QMessageBox::Information;
        break;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // The texts hold file names, answers and reasons from outside: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    if (kind == BoxKind::question) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    // exec() runs its own event loop, so timers keep firing while the box is open. Esc on a box
    // with OK alone counts as OK, so only a question can give false.
    const int answer = box.exec();
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

} // namespace kalv::platform
