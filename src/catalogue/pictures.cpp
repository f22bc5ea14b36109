#include "catalogue.h"

#include <algorithm>

namespace kalv {

namespace {

bool serves(const ShotPictures::Request& have, const ShotPictures::Request& wanted)
{
    // A natural-size picture serves a box too: the preview scales it when it is shown.
    return have.path == wanted.path && (have.box == wanted.box || have.box.isEmpty());
}

} // namespace

QImage scale_to_box(const QImage& picture, QSize box)
{
    // Smooth scaling of a large picture straight to the box is costly; a fast halving pass first
    // keeps it cheap with no visible loss.
    QImage source = picture;
    if (source.width() > 2 * box.width() && source.height() > 2 * box.height())
        source = source.scaled(box * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return source.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

namespace {

// `ahead`: off the UI thread, where the preview's stretched copy is made too if asked for.
ShotPictures::Decoded prepare_picture(const ShotPictures::Request& request, bool ahead)
{
    ShotPictures::Decoded picture{platform::read_picture(request.path, request.box), {}};
    // Only a picture larger than the box is made smaller ahead; a small one stays as it is, so it
    // serves the viewer too.
    const QSize size = picture.image.size();
    if (!request.box.isEmpty() && !picture.image.isNull() && size != request.box
        && (size.width() > request.box.width() || size.height() > request.box.height())) {
        picture.image = scale_to_box(picture.image, request.box);
        picture.reduced = true;
    }
    const QSize stretched = request.stretched_box;
    if (ahead && request.box.isEmpty() && !stretched.isEmpty() && !picture.image.isNull()
        && size != stretched)
        picture.stretched = scale_to_box(picture.image, stretched);
    return picture;
}

} // namespace

// Two at a time: the two shots ahead are ready together, and a core is left for the window.
ShotPictures::ShotPictures()
    : pool_(2)
{
}

ShotPictures::~ShotPictures()
{
    drop_all(); // the pool then waits for those under way
}

ShotPictures::Decoded ShotPictures::take(const Request& request)
{
    const auto ahead = find_serving(request);
    if (ahead != ahead_.end()) {
        // Waiting for one not started yet runs it here.
        Decoded picture = ahead->picture.result();
        ahead_.erase(ahead);
        if (picture.stamp && picture.stamp == platform::file_stamp(request.path))
            return picture;
    }
    // Changed, replaced or gone since it was decoded ahead: what the file holds now.
    return prepare_picture(request, false);
}

void ShotPictures::decode_ahead(const QList<Request>& requests)
{
    std::vector<Ahead> kept;
    for (const Request& request : requests) {
        const auto have = find_serving(request);
        if (have != ahead_.end()) {
            kept.push_back(std::move(*have));
            ahead_.erase(have);
        } else {
            kept.push_back({request, pool_.run([request] { return prepare_picture(request, true); })});
        }
    }
    drop_all();
    ahead_ = std::move(kept);
}

std::vector<ShotPictures::Ahead>::iterator ShotPictures::find_serving(const Request& request)
{
    return std::find_if(
        ahead_.begin(), ahead_.end(), [&](const Ahead& a) { return serves(a.request, request); });
}

void ShotPictures::drop_all()
{
    // One not started yet is never started; one under way is thrown away when it ends.
    for (Ahead& ahead : ahead_)
        ahead.picture.cancel();
    ahead_.clear();
}

int ShotPictures::held() const
{
    return int(ahead_.size());
}

bool ShotPictures::all_ready() const
{
    return std::all_of(ahead_.begin(), ahead_.end(), [](const Ahead& a) { return a.picture.isFinished(); });
}

} // namespace kalv
