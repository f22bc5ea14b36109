#include "background.h"
#include "files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#ifdef Q_OS_WIN
#include <QDir>
#else
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace kalv::platform {

#ifdef Q_OS_WIN

namespace {

std::optional<QStringList> list_now(const QString& folder, ListingFailure* failure)
{
    QDir dir(folder);
    if (!dir.exists()) {
        if (failure != nullptr)
            *failure = ListingFailure::missing;
        return std::nullopt;
    }
    // Without QDir::Hidden and QDir::System, hidden and system files are left out.
    return dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

#else

namespace {

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool has_jpg_suffix(const char* name, std::size_t len)
{
    if (len < 4)
        return false;
    const char* s = name + len - 4;
    return s[0] == '.' && fold(s[1]) == 'j' && fold(s[2]) == 'p' && fold(s[3]) == 'g';
}

// The listed names, raw and with their ASCII letters folded to lower case, each kept once in
// one of two buffers: sorting by (folded, raw) gives the case-insensitive order with the raw bytes
// breaking ties, folding each name once and allocating nothing per name.
class Names {
public:
    struct Span {
        std::size_t at;
        std::size_t size;
        // The eight folded bytes after the start that all names share, as one number that
        // sorts as they do.
        std::uint64_t key = 0;
    };

    void add(const char* name, std::size_t len)
    {
        spans_.push_back({raw_.size(), len});
        raw_.append(name, len);
        folded_.resize(folded_.size() + len);
        std::transform(name, name + len, folded_.end() - std::ptrdiff_t(len), fold);
    }
    void sort()
    {
        // A folder's names share a long start (the game's prefix and the date), so comparing
        // them from the first byte goes over it again and again; the number that follows it
        // settles most comparisons at once.
        const std::size_t shared = shared_start();
        for (Span& span : spans_)
            span.key = key_after(folded(span), shared);
        std::sort(spans_.begin(), spans_.end(), [this](const Span& a, const Span& b) {
            if (a.key != b.key)
                return a.key < b.key;
            if (const int c = folded(a).compare(folded(b)); c != 0)
                return c < 0;
            return raw(a) < raw(b);
        });
    }
    const std::vector<Span>& spans() const { return spans_; }
    std::string_view raw(const Span& s) const { return {raw_.data() + s.at, s.size}; }

private:
    std::string_view folded(const Span& s) const { return {folded_.data() + s.at, s.size}; }

    // The length of the folded start all names share.
    std::size_t shared_start() const
    {
        if (spans_.empty())
            return 0;
        const std::string_view first = folded(spans_.front());
        std::size_t shared = first.size();
        for (const Span& span : spans_) {
            const std::string_view name = folded(span);
            const auto end = first.begin() + std::ptrdiff_t(std::min(shared, name.size()));
            shared = std::size_t(std::mismatch(first.begin(), end, name.begin()).first - first.begin());
        }
        return shared;
    }
    // Bytes compare unsigned, as the names do; a name that ends is padded with zeros, which sort
    // before every byte a file name can hold.
    static std::uint64_t key_after(std::string_view name, std::size_t from)
    {
        std::uint64_t key = 0;
        for (std::size_t i = from; i < from + 8; ++i)
            key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
        return key;
    }

    std::string raw_;
    std::string folded_;
    std::vector<Span> spans_;
};

bool is_ascii(std::string_view name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_listed_file(int dir_fd, const dirent* entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    struct stat st { };
    return fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

std::optional<QStringList> list_now(const QString& folder, ListingFailure* failure)
{
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        // A name too long for any folder to have, or links that lead round in a loop, reach no
        // folder at all: missing, as a name that is not there.
        if (failure != nullptr)
            *failure = (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP)
                ? ListingFailure::missing
                : ListingFailure::unreadable;
        return std::nullopt;
    }
    Names names;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::size_t len = std::strlen(entry->d_name);
        if (entry->d_name[0] == '.' || !has_jpg_suffix(entry->d_name, len))
            continue;
        if (is_listed_file(fd, entry))
            names.add(entry->d_name, len);
    }
    closedir(dir);
    names.sort();
    QStringList result;
    result.reserve(static_cast<qsizetype>(names.spans().size()));
    for (const Names::Span& span : names.spans()) {
        const std::string_view name = names.raw(span);
        const QByteArray bytes = QByteArray::fromRawData(name.data(), qsizetype(name.size()));
        // ASCII reads the same in every file-name encoding, and taking it as it is costs a tenth
        // of a decode: the game's own names are all ASCII.
        if (is_ascii(name)) {
            result.append(QString::fromLatin1(bytes));
            continue;
        }
        QString decoded = QFile::decodeName(bytes);
        // A name that is not valid in the file-name encoding cannot be opened by its decoded
        // form, which may even name another file: every action would miss or hit the wrong one.
        if (decoded.contains(QChar::ReplacementCharacter) && QFile::encodeName(decoded) != bytes)
            continue;
        result.append(std::move(decoded));
    }
    return result;
}

} // namespace

#endif

namespace {

// A listing and, when there is none, why.
struct Listing {
    std::optional<QStringList> names;
    ListingFailure failure = ListingFailure::missing;
};

Listing list_with_failure(const QString& folder)
{
    Listing listing;
    listing.names = list_now(folder, &listing.failure);
    return listing;
}

// The one listing started ahead, until its folder is asked for.
struct Ahead {
    std::mutex mutex;
    QString folder;
    Background<Listing> listing;
};

Ahead& ahead()
{
    static Ahead pending;
    return pending;
}

} // namespace

void list_jpg_files_ahead(const QString& folder)
{
    Ahead& pending = ahead();
    const std::lock_guard lock(pending.mutex);
    pending.folder = folder;
    pending.listing = run_in_background([folder] { return list_with_failure(folder); });
}

std::optional<QStringList> list_jpg_files(const QString& folder, ListingFailure* failure)
{
    Background<Listing> started;
    {
        Ahead& pending = ahead();
        const std::lock_guard lock(pending.mutex);
        if (pending.listing.valid() && pending.folder == folder)
            started = std::move(pending.listing);
    }
    if (!started.valid())
        return list_now(folder, failure);
    Listing listing = started.get();
    if (!listing.names && failure != nullptr)
        *failure = listing.failure;
    return std::move(listing.names);
}

} // namespace kalv::platform
