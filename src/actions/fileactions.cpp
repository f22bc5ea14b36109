#include "actions.h"
#include "catalogue.h"
#include "desktop.h"
#include "files.h"

#include <algorithm>

namespace kalv {

namespace {

using platform::BoxKind;

QString delete_title()
{
    return QStringLiteral("削除");
}

QString copy_title()
{
    return QStringLiteral("フォルダへコピー");
}

QString quoted(const QString& name)
{
    return QStringLiteral("「") + name + QStringLiteral("」");
}

QString moved_on_text(const QString& done)
{
    return QStringLiteral("表示中のスクリーンショットが変わったため、") + done
        + QStringLiteral("しませんでした。");
}

// The action is for the shot it was chosen on: once the preview shows another, it does nothing
// and says so.
bool still_current(const Catalogue& catalogue, const QString& shot_path, QWidget* parent,
    const QString& title, const QString& refusal)
{
    if (catalogue.current().path == shot_path)
        return true;
    platform::message_box(parent, BoxKind::warning, title, refusal);
    return false;
}

} // namespace

void pop_up_shot_menu(ShotMenu& menu, const Catalogue& catalogue, QPoint global_pos)
{
    if (!catalogue.shot_loaded())
        return;
    menu.pop_up_for(catalogue.current().path, global_pos);
}

void copy_shot(const Catalogue& catalogue, const QString& shot_path, QWidget* parent)
{
    if (!catalogue.shot_loaded()
        || !still_current(
            catalogue, shot_path, parent, copy_title(), moved_on_text(QStringLiteral("コピー"))))
        return;
    const QString name = catalogue.current().name;
    const QString& folder = catalogue.own_shot_folder();
    const QString reason = platform::copy_file_replacing(shot_path, platform::join_path(folder, name));
    if (reason.isEmpty())
        return;
    platform::message_box(parent, BoxKind::warning, copy_title(),
        quoted(name) + QStringLiteral("を\nフォルダへコピーできませんでした。\n") + reason
            + QStringLiteral("\nコピー先：") + folder);
}

void delete_shot(Catalogue& catalogue, const QString& shot_path, QWidget* parent)
{
    delete_shot(catalogue, platform::FileToDelete(shot_path), parent);
}

void delete_shot(Catalogue& catalogue, const platform::FileToDelete& shot, QWidget* parent)
{
    const QString& shot_path = shot.path();
    if (!catalogue.shot_loaded()
        || !still_current(
            catalogue, shot_path, parent, delete_title(), moved_on_text(QStringLiteral("削除"))))
        return;
    if (!platform::message_box(parent, BoxKind::question, delete_title(),
            QStringLiteral("削除すると復元できません\n削除しますか？")))
        return;
    // Reloads and slideshow steps go on behind the box: the Yes is for the shot it was asked about,
    // never for one the preview has moved on to meanwhile.
    if (!catalogue.shot_loaded()
        || !still_current(catalogue, shot_path, parent, delete_title(),
            QStringLiteral("確認の間に表示中のスクリーンショットが変わったため、削除しませんでした。")))
        return;
    const QString name = catalogue.current().name;
    const QString reason = shot.remove();
    if (!reason.isEmpty()) {
        platform::message_box(parent, BoxKind::warning, delete_title(),
            quoted(name) + QStringLiteral("を\n削除できませんでした。\n") + reason);
    }
    // Successful or not: show what is really in the folder.
    catalogue.reload_after_delete();
}

} // namespace kalv
