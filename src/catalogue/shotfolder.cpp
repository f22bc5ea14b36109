/*
 * Serves the JPG names of one folder as a flat, one-column item model. set_folder and refresh both
 * read through read_listing, which also sets unreadable_, and pass the names to replace_names,
 * which swaps them inside a model reset. A failed listing leaves the model empty and returns
 * false.
 */
#include "catalogue.h"
#include "files.h"

namespace kalv {

bool ShotFolder::set_folder(const QString& folder)
{
    folder_ = folder;
    std::optional<platform::FileNames> listing = read_listing();
    replace_names(listing ? std::move(*listing) : platform::FileNames{});
    return listing.has_value();
}

// Resets the model only when the names differ, since a reset makes attached views drop their
// selection and current entry.
bool ShotFolder::refresh()
{
    std::optional<platform::FileNames> listing = read_listing();
    platform::FileNames names = listing ? std::move(*listing) : platform::FileNames{};
    if (names != names_)
        replace_names(std::move(names));
    return listing.has_value();
}

std::optional<platform::FileNames> ShotFolder::read_listing()
{
    // This start value covers an empty folder_, where nothing is listed: the result is nullopt
    // with unreadable_ false.
    platform::ListingFailure failure = platform::ListingFailure::missing;
    std::optional<platform::FileNames> listing
        = folder_.isEmpty() ? std::nullopt : platform::list_jpg_files(folder_, &failure);
    unreadable_ = !listing && failure == platform::ListingFailure::unreadable;
    return listing;
}

void ShotFolder::replace_names(platform::FileNames names)
{
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

QString ShotFolder::path_of(int index) const
{
    return platform::join_path(folder_, names_.at(index));
}

QModelIndex ShotFolder::index(int row, int column, const QModelIndex& parent) const
{
    return (row >= 0 && row < count() && column == 0 && !parent.isValid()) ? createIndex(row, 0)
                                                                           : QModelIndex();
}

int ShotFolder::rowCount(const QModelIndex& parent) const
{
    // Entries have no children, so only the invalid root index has rows.
    return parent.isValid() ? 0 : count();
}

QVariant ShotFolder::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count())
        return {};
    return shot_entry_text(index.row(), names_.at(index.row()));
}

} // namespace kalv
