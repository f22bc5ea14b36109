#include "background.h"
#include "files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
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

std::optional<FileNames> list_now(const QString& folder, ListingFailure* failure)
{
    QDir dir(folder);
    if (!dir.exists()) {
        if (failure != nullptr)
            *failure = ListingFailure::missing;
        return std::nullopt;
    }
    // Without QDir::Hidden and QDir::System, hidden and system files are left out.
    return FileNames(dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name | QDir::IgnoreCase));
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

// The folded forms of two names compared, as memcmp compares bytes.
int compare_folded(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(fold(a[i]));
        const auto y = static_cast<unsigned char>(fold(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The listed names, each kept once in one buffer: sorting by their ASCII letters folded to lower
// case, then by the raw bytes, gives the case-insensitive order with the raw bytes breaking ties,
// allocating nothing per name.
class Names {
public:
    struct Span {
        std::size_t at;
        std::size_t size;
        // The eight folded bytes after the start that all names share, as one number that
        // sorts as they do.
        std::uint64_t key = 0;
    };

    // `bytes`: about how many bytes the folder's entries take, so that the buffers grow once.
    void reserve(std::size_t bytes)
    {
        raw_.reserve(bytes);
        spans_.reserve(bytes / 32);
    }
    void add(const char* name, std::size_t len)
    {
        spans_.push_back({raw_.size(), len});
        raw_.append(name, len);
    }
    void sort()
    {
        // A folder's names share a long start (the game's prefix and the date), so comparing
        // them from the first byte goes over it again and again; the number that follows it
        // settles most comparisons at once.
        const std::size_t shared = shared_start();
        for (Span& span : spans_)
            span.key = key_after(raw(span), shared);
        sort_by_key();
        // The few names with the same number are told apart by the rest of them.
        for (auto run = spans_.begin(); run != spans_.end();) {
            const auto end
                = std::find_if(run, spans_.end(), [run](const Span& s) { return s.key != run->key; });
            if (end - run > 1) {
                std::sort(run, end, [this](const Span& a, const Span& b) {
                    if (const int c = compare_folded(raw(a), raw(b)); c != 0)
                        return c < 0;
                    return raw(a) < raw(b);
                });
            }
            run = end;
        }
    }
    const std::vector<Span>& spans() const { return spans_; }
    std::size_t bytes() const { return raw_.size(); }
    std::string_view raw(const Span& s) const { return {raw_.data() + s.at, s.size}; }

private:
    // The length of the folded start all names share.
    std::size_t shared_start() const
    {
        if (spans_.empty())
            return 0;
        const std::string_view first = raw(spans_.front());
        std::size_t shared = first.size();
        for (const Span& span : spans_) {
            const std::string_view name = raw(span);
            std::size_t same = 0;
            for (const std::size_t end = std::min(shared, name.size());
                 same < end && fold(first[same]) == fold(name[same]); ++same) { }
            shared = same;
        }
        return shared;
    }
    // A radix sort, a byte of the number at a time from the lowest, each pass keeping the order of
    // the last; a byte that is the same in every name (the ".jp" of the game's names) takes no
    // pass. A few passes over the names, where a sort that compares went over them some fifteen
    // times.
    void sort_by_key()
    {
        constexpr int bytes = 8;
        std::array<std::array<std::size_t, 256>, bytes> counts{};
        for (const Span& span : spans_) {
            for (int b = 0; b < bytes; ++b)
                ++counts[b][(span.key >> (8 * b)) & 0xff];
        }
        std::vector<Span> sorted(spans_.size());
        for (int b = 0; b < bytes; ++b) {
            std::array<std::size_t, 256>& count = counts[b];
            if (std::find(count.begin(), count.end(), spans_.size()) != count.end())
                continue;
            std::size_t at = 0;
            for (std::size_t& c : count)
                at += std::exchange(c, at);
            for (const Span& span : spans_)
                sorted[count[(span.key >> (8 * b)) & 0xff]++] = span;
            spans_.swap(sorted);
        }
    }
    // Bytes compare unsigned, as the names do; a name that ends is padded with zeros, which sort
    // before every byte a file name can hold.
    static std::uint64_t key_after(std::string_view name, std::size_t from)
    {
        std::uint64_t key = 0;
        for (std::size_t i = from; i < from + 8; ++i)
            key = key << 8 | (i < name.size() ? static_cast<unsigned char>(fold(name[i])) : 0U);
        return key;
    }

    std::string raw_;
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

std::optional<FileNames> list_now(const QString& folder, ListingFailure* failure)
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
    // A folder's size is about the bytes its entries take on most file systems: the names take
    // less, and a folder that says nothing useful grows the buffers as they fill.
    if (struct stat st{}; fstat(fd, &st) == 0 && st.st_size > 0)
        names.reserve(std::min(std::size_t(st.st_size), std::size_t(64) << 20));
    while (const dirent* entry = readdir(dir)) {
        const std::size_t len = std::strlen(entry->d_name);
        if (entry->d_name[0] == '.' || !has_jpg_suffix(entry->d_name, len))
            continue;
        if (is_listed_file(fd, entry))
            names.add(entry->d_name, len);
    }
    closedir(dir);
    names.sort();
    FileNames result;
    result.reserve(qsizetype(names.spans().size()), qsizetype(names.bytes()));
    for (const Names::Span& span : names.spans()) {
        const std::string_view name = names.raw(span);
        // ASCII reads the same in every file-name encoding, and taking it as it is costs a tenth
        // of a decode: the game's own names are all ASCII.
        if (is_ascii(name)) {
            result.append(QLatin1String(name.data(), qsizetype(name.size())));
            continue;
        }
        const QByteArray bytes = QByteArray::fromRawData(name.data(), qsizetype(name.size()));
        const QString decoded = QFile::decodeName(bytes);
        // A name that is not valid in the file-name encoding cannot be opened by its decoded
        // form, which may even name another file: every action would miss or hit the wrong one.
        if (decoded.contains(QChar::ReplacementCharacter) && QFile::encodeName(decoded) != bytes)
            continue;
        result.append(decoded);
    }
    return result;
}

} // namespace

#endif

FileNames::FileNames(const QStringList& names)
{
    for (const QString& name : names)
        append(name);
}

void FileNames::reserve(qsizetype names, qsizetype chars)
{
    ends_.reserve(std::size_t(names));
    chars_.reserve(chars);
}

void FileNames::append(QStringView name)
{
    chars_.append(name);
    ends_.push_back(chars_.size());
}

void FileNames::append(QLatin1String name)
{
    chars_.append(name);
    ends_.push_back(chars_.size());
}

QStringView FileNames::view(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    const qsizetype from = i == 0 ? 0 : ends_[std::size_t(i) - 1];
    return QStringView(chars_).sliced(from, ends_[std::size_t(i)] - from);
}

qsizetype FileNames::indexOf(QStringView name) const
{
    for (qsizetype i = 0; i < size(); ++i) {
        if (view(i) == name)
            return i;
    }
    return -1;
}

QStringList FileNames::to_list() const
{
    QStringList names;
    names.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        names << at(i);
    return names;
}

namespace {

// A listing and, when there is none, why.
struct Listing {
    std::optional<FileNames> names;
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

std::optional<FileNames> list_jpg_files(const QString& folder, ListingFailure* failure)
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
