#include "actions.h"
#include "catalogue.h"
#include "platform.h"

#include <algorithm>

namespace kalv {

namespace {

using platform::MessageStyle;

QString delete_title()
{
    return QStringLiteral("削除");
}

QString quoted(const QString& name)
{
    return QStringLiteral("「") + name + QStringLiteral("」");
}

} // namespace

void pop_up_shot_menu(QMenu& menu, const Catalogue& catalogue, QPoint global_pos)
{
    if (!catalogue.shot_loaded())
        return;
    menu.exec(global_pos);
}

void copy_current_shot(const Catalogue& catalogue, QWidget* parent)
{
    if (!catalogue.shot_loaded())
        return;
    const QString name = catalogue.folder().current_name();
    const QString& folder = catalogue.own_shot_folder();
    const QString reason
        = platform::copy_file_replacing(catalogue.folder().current_path(), platform::join_path(folder, name));
    if (reason.isEmpty())
        return;
    platform::message_box(parent, MessageStyle::Exclamation, QStringLiteral("フォルダへコピー"),
        quoted(name) + QStringLiteral("をフォルダへコピーできませんでした。\n") + reason
            + QStringLiteral("\nコピー先：") + folder);
}

void delete_current_shot(Catalogue& catalogue, QWidget* parent)
{
    if (!catalogue.shot_loaded())
        return;
    const QString asked_for = catalogue.folder().current_path();
    if (!platform::message_box(parent, MessageStyle::YesNoExclamation, delete_title(),
            QStringLiteral("削除すると復元できません\n削除しますか？")))
        return;
    // Reloads and slideshow steps go on behind the box: the Yes is for the shot it was asked about,
    // never for one the preview has moved on to meanwhile.
    if (!catalogue.shot_loaded())
        return;
    if (catalogue.folder().current_path() != asked_for) {
        platform::message_box(parent, MessageStyle::Exclamation, delete_title(),
            QStringLiteral("確認の間に表示中のスクリーンショットが変わったため、削除しませんでした。"));
        return;
    }
    const int selected = catalogue.list().selected_index();
    const QString name = catalogue.folder().current_name();
    const QString reason = platform::delete_file(catalogue.folder().current_path());
    if (!reason.isEmpty()) {
        platform::message_box(parent, MessageStyle::Exclamation, delete_title(),
            quoted(name) + QStringLiteral("を削除できませんでした。\n") + reason);
    }
    // Successful or not: show what is really in the folder.
    catalogue.reload_after_delete(selected);
}

} // namespace kalv
