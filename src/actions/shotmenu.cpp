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
    , m_right_view(item(this, "m_right_view", QStringLiteral("表示(&V)")))
    , m_right_infoview(item(this, "m_right_infoview", QStringLiteral("情報表示(&V)")))
    , m_right_copy(item(this, "m_right_copy", QStringLiteral("フォルダへコピー(&C)")))
    , m_right_h1(separator(this, "m_right_h1"))
    , m_right_delete(item(this, "m_right_delete", QStringLiteral("削除(&X)")))
    , m_right_h2(separator(this, "m_right_h2"))
    , m_right_cancel(item(this, "m_right_cancel", QStringLiteral("キャンセル")))
{
    setObjectName(QStringLiteral("m_rightclick"));
    m_right_infoview->setCheckable(true);
    m_right_infoview->setVisible(false);
}

} // namespace kalv
