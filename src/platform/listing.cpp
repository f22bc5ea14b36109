/*
 * Lists the .jpg files directly inside one folder, sorted by name without regard to ASCII letter
 * case. On Windows QDir does the filtering and sorting; elsewhere the folder is read entry by
 * entry, filtered on raw name bytes, sorted, and only then decoded to QString. A folder that
 * cannot be opened gives nothing plus a reason, while one without matches gives an empty list.
 */
#include "platform.h"

#include <algorithm>
#include <cstring>
#include <string>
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

std::optional<QStringList> list_jpg_files(const QString& folder, ListingFailure* failure)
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

#else

namespace {

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool has_jpg_suffix(const char* name, std::size_t len)
{
    // Keeps the pointer below from starting before the name; a bare ".jpg" passes here, and the
    // caller's leading-dot test drops it.
    if (len < 4)
        return false;
    const char* s = name + len - 4;
    return s[0] == '.' && fold(s[1]) == 'j' && fold(s[2]) == 'p' && fold(s[3]) == 'g';
}

// Case-insensitive order (ASCII letters folded), raw bytes breaking ties so the order is total.
bool name_less(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = fold(a[i]);
        const char y = fold(b[i]);
        // Compared unsigned, so bytes of 128 and up sort after ASCII even where char is signed.
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Reached only by names equal after folding: "A.jpg" (65) comes before "a.jpg" (97).
    return a < b;
}

bool is_listed_file(int dir_fd, const dirent* entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    // Links and entries of unreported type need a stat. Flags of 0 follow a link, so one to a
    // regular file counts and a dangling one fails.
    struct stat st { };
    return fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::optional<QStringList> list_jpg_files(const QString& folder, ListingFailure* failure)
{
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        // errno is read before any other call can overwrite it.
        if (failure != nullptr)
            *failure = (errno == ENOENT || errno == ENOTDIR) ? ListingFailure::missing
                                                             : ListingFailure::unreadable;
        return std::nullopt;
    }
    std::vector<std::string> names;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::size_t len = std::strlen(entry->d_name);
        if (entry->d_name[0] == '.' || !has_jpg_suffix(entry->d_name, len))
            continue;
        if (is_listed_file(fd, entry))
            names.emplace_back(entry->d_name, len);
    }
    // Also closes fd, which belongs to the stream; the names were copied because readdir may reuse
    // its entry.
    closedir(dir);
    std::sort(names.begin(), names.end(), name_less);
    QStringList result;
    result.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) {
        // Borrows the string's bytes without copying, so names must stay unchanged during the
        // loop.
        const QByteArray bytes = QByteArray::fromRawData(name.data(), qsizetype(name.size()));
        QString decoded = QFile::decodeName(bytes);
        // A name that is not valid in the file-name encoding cannot be opened by its decoded
        // form, which may even name another file: every action would miss or hit the wrong one.
        if (decoded.contains(QChar::ReplacementCharacter) && QFile::encodeName(decoded) != bytes)
            continue;
        result.append(std::move(decoded));
    }
    return result;
}

#endif

} // namespace kalv::platform
