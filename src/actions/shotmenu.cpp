/*
 * Builds the shot menu and ties copy and delete to one shot. While exec runs, popped_up_for_ names
 * that shot; target() and offer_shot_actions() read it, and without it target() falls back to the
 * catalogue's current shot. Choices leave as signals, with the parent widget for their boxes.
 */
#include "actions.h"
#include "catalogue.h"
#include "files.h"

#include <QScopeGuard>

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

// Each initialiser appends its item, so the declaration order in the class is the order on screen.
ShotMenu::ShotMenu(const Catalogue& catalogue, QWidget* parent)
    : QMenu(QStringLiteral("右クリックメニュー"), parent)
    , view_action(item(this, "m_right_view", QStringLiteral("表示(&V)")))
    , info_action(item(this, "m_right_infoview", QStringLiteral("情報表示(&V)")))
    , copy_action(item(this, "m_right_copy", QStringLiteral("フォルダへコピー(&C)")))
    , first_separator(separator(this, "m_right_h1"))
    , delete_action(item(this, "m_right_delete", QStringLiteral("削除(&X)")))
    , second_separator(separator(this, "m_right_h2"))
    , cancel_action(item(this, "m_right_cancel", QStringLiteral("キャンセル")))
    , catalogue_(catalogue)
{
    setObjectName(QStringLiteral("m_rightclick"));
    info_action->setCheckable(true);
    info_action->setVisible(false);
    connect(copy_action, &QAction::triggered, this, [this] { emit copy_chosen(target(), parentWidget()); });
    // Chosen from the open menu, this passes on the file held since the opening; triggered
    // otherwise, it names the current shot's file now.
    connect(delete_action, &QAction::triggered, this, [this] {
        emit delete_chosen(
            popped_up_for_ ? popped_up_for_ : std::make_shared<const platform::FileToDelete>(target()),
            parentWidget());
    });
    connect(&catalogue, &Catalogue::current_changed, this, &ShotMenu::offer_shot_actions);
    offer_shot_actions();
}

QAction* ShotMenu::pop_up_for(const QString& shot_path, QPoint global_pos)
{
    popped_up_for_ = std::make_shared<const platform::FileToDelete>(shot_path);
    // Runs after exec has returned, so the triggered handlers still find popped_up_for_ set.
    const auto rest = qScopeGuard([this] {
        popped_up_for_.reset();
        offer_shot_actions();
    });
    offer_shot_actions();
    return exec(global_pos);
}

QString ShotMenu::target() const
{
    return popped_up_for_ ? popped_up_for_->path() : catalogue_.current().path;
}

// Popped up for a.jpg, both items go grey when the preview moves to b.jpg and come back if it
// returns.
void ShotMenu::offer_shot_actions()
{
    // Closed, the items stay enabled: the actions look at the shot themselves.
    const bool offered = !popped_up_for_
        || (catalogue_.shot_loaded() && catalogue_.current().path == popped_up_for_->path());
    copy_action->setEnabled(offered);
    delete_action->setEnabled(offered);
}

} // namespace kalv
