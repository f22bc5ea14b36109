#include "catalogue.h"
#include "platform.h"

namespace kalv {

bool ShotFolder::set_folder(const QString& folder)
{
    folder_ = folder;
    return refresh();
}

bool ShotFolder::refresh()
{
    platform::ListingFailure failure = platform::ListingFailure::missing;
    std::optional<QStringList> listing
        = folder_.isEmpty() ? std::nullopt : platform::list_jpg_files(folder_, &failure);
    unreadable_ = !listing && failure == platform::ListingFailure::unreadable;
    beginResetModel();
    names_ = listing ? std::move(*listing) : QStringList{};
    endResetModel();
    if (current_ >= count())
        current_ = count() - 1;
    return listing.has_value();
}

void ShotFolder::set_current(int index)
{
    current_ = (index >= 0 && index < count()) ? index : -1;
}

QString ShotFolder::current_name() const
{
    return current_ >= 0 ? names_[current_] : QString();
}

QString ShotFolder::current_path() const
{
    return current_ >= 0 ? platform::join_path(folder_, names_[current_]) : QString();
}

int ShotFolder::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ShotFolder::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count())
        return {};
    return shot_entry_text(index.row(), names_[index.row()]);
}

} // namespace kalv
