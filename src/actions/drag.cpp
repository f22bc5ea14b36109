#include "actions.h"
#include "catalogue.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QUrl>

namespace kalv {

namespace {

constexpr QLatin1String uri_list("text/uri-list");

} // namespace

ShotMimeData::ShotMimeData(const Catalogue& catalogue)
    : catalogue_(&catalogue)
{
}

QStringList ShotMimeData::formats() const
{
    return {QString(uri_list)};
}

bool ShotMimeData::hasFormat(const QString& mime_type) const
{
    return mime_type == uri_list;
}

QVariant ShotMimeData::retrieveData(const QString& mime_type, QMetaType type) const
{
    Q_UNUSED(type); // Qt turns the URL list into the bytes or the list the asker wants
    if (mime_type != uri_list)
        return {};
    if (!path_) {
        // A folder named relative to the working folder still has to reach the target in full.
        path_ = (catalogue_ && catalogue_->shot_loaded())
            ? QFileInfo(catalogue_->current().path).absoluteFilePath()
            : QString();
    }
    if (path_->isEmpty())
        return {};
    return QVariantList{QUrl::fromLocalFile(QDir::fromNativeSeparators(*path_))};
}

QDrag* make_shot_drag(QWidget* source, const Catalogue& catalogue)
{
    if (!catalogue.shot_loaded())
        return nullptr;
    auto* drag = new QDrag(source);
    drag->setMimeData(new ShotMimeData(catalogue));
    return drag;
}

void start_shot_drag(QWidget* source, const Catalogue& catalogue)
{
    // Qt deletes the drag itself once the platform is done with it.
    if (QDrag* drag = make_shot_drag(source, catalogue))
        drag->exec(Qt::CopyAction);
}

} // namespace kalv
