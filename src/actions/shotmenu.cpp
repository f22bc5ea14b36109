#include "actions.h"

namespace kalv {

namespace {

QAction* item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* separator(QMenu* menu, const char* name)
{
    QAction* action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

ShotMenu::ShotMenu(QWidget* parent)
    : QMenu(QStringLiteral("右クリックメニュー"), parent)
    , view_action(item(this, "m_right_view", QStringLiteral("表示(&V)")))
    , info_action(item(this, "m_right_infoview", QStringLiteral("情報表示(&V)")))
    , copy_action(item(this, "m_right_copy", QStringLiteral("フォルダへコピー(&C)")))
    , first_separator(separator(this, "m_right_h1"))
    , delete_action(item(this, "m_right_delete", QStringLiteral("削除(&X)")))
    , second_separator(separator(this, "m_right_h2"))
    , cancel_action(item(this, "m_right_cancel", QStringLiteral("キャンセル")))
{
    setObjectName(QStringLiteral("m_rightclick"));
    info_action->setCheckable(true);
    info_action->setVisible(false);
}

} // namespace kalv
