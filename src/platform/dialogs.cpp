/*
 * Shows a modal message box whose icon and buttons follow from the style, waits for the answer and
 * reduces it to a bool.
 */
#include "platform.h"

#include <QMessageBox>

namespace kalv::platform {

bool message_box(QWidget* parent, MessageStyle style, const QString& title, const QString& text)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the yes/no style replaces this; the others keep a single OK button.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (style) {
    case MessageStyle::Stop:
        icon = QMessageBox::Critical;
        break;
    case MessageStyle::Exclamation:
        icon = QMessageBox::Warning;
        break;
    case MessageStyle::YesNoExclamation:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MessageStyle::Information:
        icon = QMessageBox::Information;
        break;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // The texts hold file names, answers and reasons from outside: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    // Enter answers Yes, while Escape or closing the box counts as No and gives false.
    if (style == MessageStyle::YesNoExclamation) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    const int answer = box.exec();
    // A box with OK alone gives true even when closed by Escape, as its sole button takes that
    // role.
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

} // namespace kalv::platform
