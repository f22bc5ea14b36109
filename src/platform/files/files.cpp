#include "files.h"

#include "regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>
#ifdef Q_OS_WIN
#include "ansi_win.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kalv::platform {

QString program_folder()
{
    // Asked of the system, so it is known before the application object exists.
#ifdef Q_OS_WIN
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    const QString program = QString::fromStdWString(path);
#else
    std::error_code failed;
    const QString program
        = QFile::decodeName(std::filesystem::read_symlink("/proc/self/exe", failed).c_str());
#endif
    if (program.isEmpty())
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    return QDir::toNativeSeparators(QFileInfo(program).path());
}

QString join_path(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}
bool is_line_end(char c)
{
    return c == '\r' || c == '\n';
}

// The settings file's text in the system's 8-bit code page. A byte sequence the code page has no
// character for reads as U+FFFD on both systems, so it never names another folder: Windows' own
// conversion reads it as the code page's default character, and Wine drops it.
QString from_code_page(const QByteArray& bytes)
{
#ifdef Q_OS_WIN
    return QString::fromStdU16String(wide_from_ansi({bytes.constData(), std::size_t(bytes.size())}));
#else
    return QString::fromLocal8Bit(bytes);
#endif
}

} // namespace

std::optional<QString> parse_first_item(const QByteArray& content)
{
    if (content.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    const qsizetype n = content.size();
    while (i < n && is_blank(content[i]))
        ++i;
    if (i < n && content[i] == '"') {
        // A quoted item runs to the next quote (or the end of its line), without the quotes.
        const qsizetype start = ++i;
        while (i < n && content[i] != '"' && !is_line_end(content[i]))
            ++i;
        return from_code_page(content.mid(start, i - start));
    }
    const qsizetype start = i;
    while (i < n && content[i] != ',' && !is_line_end(content[i]))
        ++i;
    qsizetype end = i;
    while (end > start && is_blank(content[end - 1]))
        --end;
    return from_code_page(content.mid(start, end - start));
}

std::optional<QString> read_first_item(const QString& path)
{
    QFile file;
    if (!open_regular_file(file, path))
        return std::nullopt;
    // The item is on the first line; a settings file has no business being large.
    const std::optional<QByteArray> start = read_start(file, 64 * 1024);
    return start ? parse_first_item(*start) : std::nullopt;
}

namespace {

// Same file under another spelling, through a linked folder, a hard link or, on Windows, in other
// letter case. A link in the target's place is not the source even when it points there: the copy
// replaces the link.
bool onto_itself(const QFileInfo& source, const QFileInfo& target)
{
    if (target.isSymLink())
        return source.absoluteFilePath() == target.absoluteFilePath();
    std::error_code error;
    return std::filesystem::equivalent(
        source.filesystemAbsoluteFilePath(), target.filesystemAbsoluteFilePath(), error);
}

// Marked read-only (the Windows attribute maps to no write permission at all). Checked from
// the bits rather than by access rights, which an administrator always has.
bool is_read_only(const QFileInfo& info)
{
    constexpr QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.exists() && !(info.permissions() & writable);
}

// "reason（system's own words）。"
QString with_detail(const QString& reason, const QString& detail)
{
    const QString words = detail.isEmpty() ? QString() : QStringLiteral("（") + detail + QStringLiteral("）");
    return reason + words + QStringLiteral("。");
}

QString error_text(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString cannot_open_source(int error)
{
    return with_detail(QStringLiteral("コピー元を開けません"), error_text(error));
}

QString cannot_read_source(const QString& detail)
{
    return with_detail(QStringLiteral("コピー元を読めません"), detail);
}

QString cannot_write(const QString& detail)
{
    return with_detail(QStringLiteral("コピー先に書き込めません"), detail);
}

// Read short of the size it had, on past it, or changed while it was read: the copy would match
// no version of the file.
QString source_changed()
{
    return QStringLiteral("コピー元のファイルが読み取り中に変わりました。");
}

QString target_swapped()
{
    return QStringLiteral("コピー先のファイルがコピーの間にすり替えられました。");
}

// A hidden name of our own in the target's folder: the listing never shows it.
QString temporary_name()
{
    return QStringLiteral(".kalv-copy-%1.tmp")
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

constexpr qint64 copy_buffer_bytes = 1 << 20;

#ifdef Q_OS_UNIX

// Only the POSIX copy holds the target's folder open, and so notices it moving.
QString folder_moved()
{
    return QStringLiteral("コピー先のフォルダがコピーの間に移動されました。");
}

// A descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Holds `fd` from now on; errno stays as the call that gave it left it.
    void take(int fd)
    {
        const int error = errno;
        reset();
        fd_ = fd;
        errno = error;
    }
    // 0, or the error the close gave.
    int reset()
    {
        const int result = fd_ >= 0 && ::close(fd_) != 0 ? errno : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of `data`: a short write (a disk that fills up) goes on with the rest, so that the
// write that fails gives its reason.
int write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        data += written;
        size -= std::size_t(written);
    }
    return 0;
}

// The whole source into `out`, with the source's modification time. A source that reads on past
// the size it had (a /proc file claims 0 bytes and never ends) is refused rather than copied until
// the disk is full; one that reads short of it or changes meanwhile is refused as well.
QString write_copy(int in, int out, const struct stat& source)
{
    const std::unique_ptr<char[]> buffer(new char[copy_buffer_bytes]);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), copy_buffer_bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return cannot_read_source(error_text(errno));
        if (got == 0)
            break;
        total += got;
        if (total > source.st_size)
            return source_changed();
        if (const int error = write_all(out, buffer.get(), std::size_t(got)); error != 0)
            return cannot_write(error_text(error));
    }
    struct stat after { };
    if (total != source.st_size || fstat(in, &after) != 0 || stamp_of(after) != stamp_of(source))
        return source_changed();
    // A copy keeps the shot's modification time, as the system's own file copy does.
    const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    if (futimens(out, times) != 0)
        return cannot_write(error_text(errno));
    return {};
}

// The copy being written in the target's folder, held open by descriptor so that neither its
// name nor the folder's can be swapped under it. Where the file system allows it, the file has no
// name until it is complete; else a hidden one, removed again unless the copy takes its place.
class CopyInFolder {
public:
    CopyInFolder(const QString& folder, QByteArray name)
        : folder_path_(QFile::encodeName(folder))
        , name_(std::move(name))
    {
    }
    ~CopyInFolder()
    {
        if (!temporary_.isEmpty())
            unlinkat(folder_.get(), temporary_.constData(), 0);
    }
    CopyInFolder(const CopyInFolder&) = delete;
    CopyInFolder& operator=(const CopyInFolder&) = delete;

    QString open()
    {
        folder_.take(::open(folder_path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder_.valid())
            return cannot_write(error_text(errno));
        file_.take(openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (file_.valid())
            return {};
        // Not every file system has unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return cannot_write(error_text(errno));
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = QFile::encodeName(temporary_name());
            file_.take(openat(
                folder_.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (file_.valid()) {
                temporary_ = name;
                return {};
            }
            if (errno != EEXIST)
                break;
        }
        return cannot_write(error_text(errno));
    }
    int descriptor() const { return file_.get(); }

    // Puts the copy in place under its name, replacing what had that name in one step. Refused
    // when the folder is no longer at its path, or the name ends up on anything but the copy.
    QString put_in_place()
    {
        struct stat written { };
        struct stat held { };
        struct stat at_path { };
        if (fstat(file_.get(), &written) != 0 || fstat(folder_.get(), &held) != 0)
            return cannot_write(error_text(errno));
        if (::stat(folder_path_.constData(), &at_path) != 0 || !same_file(held, at_path))
            return folder_moved();
        if (temporary_.isEmpty()) {
            const int error = link_unnamed(name_);
            if (error == 0)
                return closed_in_place(written);
            if (error != EEXIST)
                return cannot_write(error_text(error));
            if (QString reason = link_hidden(); !reason.isEmpty())
                return reason;
        }
        // Some file systems (NFS) report a failed write only at close: the older copy stays.
        if (const int error = file_.reset(); error != 0)
            return cannot_write(error_text(error));
        if (renameat(folder_.get(), temporary_.constData(), folder_.get(), name_.constData()) != 0)
            return cannot_write(error_text(errno));
        temporary_.clear();
        return placed_as(written);
    }

private:
    // 0, or the error of linking the unnamed file under `name`.
    int link_unnamed(const QByteArray& name) const
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file_.get());
        if (linkat(AT_FDCWD, self.constData(), folder_.get(), name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != ENOENT)
            return errno;
        // No /proc: the direct form, which needs more privileges.
        return linkat(file_.get(), "", folder_.get(), name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    }

    QString link_hidden()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = QFile::encodeName(temporary_name());
            const int error = link_unnamed(name);
            if (error == 0) {
                temporary_ = name;
                return {};
            }
            if (error != EEXIST)
                return cannot_write(error_text(error));
        }
        return cannot_write(error_text(EEXIST));
    }

    // The unnamed file linked under its name is closed there; a write error its close reports
    // takes the copy out again, unless the name already holds another program's file.
    QString closed_in_place(const struct stat& written)
    {
        if (const int error = file_.reset(); error != 0) {
            if (holds_copy(written))
                unlinkat(folder_.get(), name_.constData(), 0);
            return cannot_write(error_text(error));
        }
        return placed_as(written);
    }

    // What another program put in the copy's way in that instant is its own: it is left there.
    QString placed_as(const struct stat& written) const
    {
        return holds_copy(written) ? QString() : target_swapped();
    }

    bool holds_copy(const struct stat& written) const
    {
        struct stat placed { };
        return fstatat(folder_.get(), name_.constData(), &placed, AT_SYMLINK_NOFOLLOW) == 0
            && same_file(placed, written);
    }

    QByteArray folder_path_;
    QByteArray name_;
    Descriptor folder_;
    Descriptor file_;
    QByteArray temporary_;
};

QString copy_contents(const QString& from, const QFileInfo& target)
{
    const Descriptor in(open_regular_fd(from));
    if (!in.valid())
        return cannot_open_source(errno);
    struct stat source { };
    if (fstat(in.get(), &source) != 0)
        return cannot_open_source(errno);
    CopyInFolder out(target.absolutePath(), QFile::encodeName(target.fileName()));
    QString reason = out.open();
    if (reason.isEmpty())
        reason = write_copy(in.get(), out.descriptor(), source);
    if (reason.isEmpty())
        reason = out.put_in_place();
    return reason;
}

#else

QString open_temporary_beside(QFile& file, const QFileInfo& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.setFileName(target.absoluteDir().filePath(temporary_name()));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return {};
        if (!file.exists())
            break;
    }
    return cannot_write(file.errorString());
}

// As the Unix copy: the whole source and nothing else, from one version of it. A short write
// goes on with the rest, so that the write that fails gives its reason.
QString write_copy(QFile& in, QFile& out, const std::optional<FileStamp>& before, const QDateTime& modified)
{
    std::vector<char> buffer(copy_buffer_bytes);
    const qint64 claimed = in.size();
    qint64 total = 0;
    for (;;) {
        const qint64 got = in.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            return cannot_read_source(in.errorString());
        if (got == 0)
            break;
        total += got;
        if (total > claimed)
            return source_changed();
        for (qint64 done = 0; done < got;) {
            const qint64 written = out.write(buffer.data() + done, got - done);
            if (written <= 0)
                return cannot_write(out.errorString());
            done += written;
        }
    }
    if (total != claimed || !before || file_stamp(in.fileName()) != before)
        return source_changed();
    out.setFileTime(modified, QFileDevice::FileModificationTime);
    return {};
}

QString copy_contents(const QString& from, const QFileInfo& target)
{
    const std::optional<FileStamp> before = file_stamp(from);
    QFile in;
    if (!open_regular_file(in, from))
        return cannot_open_source(errno);
    QFile out;
    QString reason = open_temporary_beside(out, target);
    if (!reason.isEmpty())
        return reason;
    reason = write_copy(in, out, before, QFileInfo(from).lastModified());
    // Open, the temporary cannot be renamed or deleted by anyone else: what is renamed below is it.
    const std::optional<FileStamp> written = reason.isEmpty() ? file_stamp(out.fileName()) : std::nullopt;
    out.close();
    if (reason.isEmpty() && out.error() != QFileDevice::NoError)
        reason = cannot_write(out.errorString());
    if (reason.isEmpty()) {
        std::error_code error;
        std::filesystem::rename(QFileInfo(out.fileName()).filesystemAbsoluteFilePath(),
            target.filesystemAbsoluteFilePath(), error);
        if (error)
            reason = cannot_write(QString::fromStdString(error.message()));
        else if (const std::optional<FileStamp> placed = file_stamp(target.absoluteFilePath()); !placed
                 || !written || placed->device != written->device || placed->inode != written->inode) {
            // As on POSIX: what another program put there in that instant is left to it.
            return target_swapped();
        }
    }
    if (!reason.isEmpty())
        out.remove();
    return reason;
}

#endif

} // namespace

QString copy_file_replacing(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    if (!source.isFile())
        return QStringLiteral("コピー元のファイルがありません。");
    if (!target.absoluteDir().exists())
        return QStringLiteral("コピー先のフォルダがありません。");
    if (onto_itself(source, target))
        return {}; // copying onto itself must leave it intact
    // A link in the way is replaced by the copy; what it points to is never written.
    if (!target.isSymLink()) {
        if (target.isDir())
            return QStringLiteral("コピー先に同じ名前のフォルダがあります。");
        if (is_read_only(target))
            return QStringLiteral("コピー先のファイルは読み取り専用です。");
    }
    return copy_contents(from, target);
}

namespace {

QString nothing_to_delete()
{
    return QStringLiteral("ファイルがありません。");
}

QString cannot_delete(const QString& detail)
{
    return with_detail(QStringLiteral("削除できません"), detail);
}

QString swapped_before_delete()
{
    return QStringLiteral("確認の間にファイルが入れ替わったため、削除しませんでした。");
}

bool same_entry(const std::optional<FileStamp>& named, const FileStamp& now)
{
    return named && named->device == now.device && named->inode == now.inode;
}

#ifdef Q_OS_WIN
// The entry itself, a link not followed; nothing is locked for others.
HANDLE open_entry(const QString& path, DWORD access)
{
    return CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), access,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

QString removed_by_handle(HANDLE file, const std::optional<FileStamp>& named)
{
    BY_HANDLE_FILE_INFORMATION info{};
    const std::optional<FileStamp> now = stamp_of_handle(file);
    if (!now || !GetFileInformationByHandle(file, &info))
        return cannot_delete(qt_error_string(int(GetLastError())));
    if (!same_entry(named, *now))
        return swapped_before_delete();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return QStringLiteral("フォルダは削除できません。");
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT))
        == FILE_ATTRIBUTE_READONLY)
        return QStringLiteral("読み取り専用のファイルです。");
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
        return cannot_delete(qt_error_string(int(GetLastError())));
    return {};
}
#endif

} // namespace

FileToDelete::FileToDelete(const QString& path)
    : path_(path)
{
    const QFileInfo info(path);
#ifdef Q_OS_UNIX
    // A descriptor for the folder's entries alone, which needs no right to list it.
    folder_ = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st { };
    if (folder_ >= 0
        && fstatat(folder_, QFile::encodeName(info.fileName()).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        named_ = stamp_of(st);
#else
    const HANDLE file = open_entry(path, FILE_READ_ATTRIBUTES);
    if (file != INVALID_HANDLE_VALUE) {
        named_ = stamp_of_handle(file);
        CloseHandle(file);
    }
#endif
}

FileToDelete::~FileToDelete()
{
#ifdef Q_OS_UNIX
    if (folder_ >= 0)
        ::close(folder_);
#endif
}

QString FileToDelete::remove() const
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(QFileInfo(path_).fileName());
    struct stat st { };
    if (folder_ < 0)
        return nothing_to_delete();
    if (fstatat(folder_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? nothing_to_delete() : cannot_delete(error_text(errno));
    if (!same_entry(named_, stamp_of(st)))
        return swapped_before_delete();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("フォルダは削除できません。");
    if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return QStringLiteral("読み取り専用のファイルです。");
    if (unlinkat(folder_, name.constData(), 0) != 0)
        return cannot_delete(error_text(errno));
    return {};
#else
    // Deleted by the handle whose file id was checked: what goes is what was checked.
    const HANDLE file = open_entry(path_, DELETE | FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
            ? nothing_to_delete()
            : cannot_delete(qt_error_string(int(error)));
    }
    const QString reason = removed_by_handle(file, named_);
    CloseHandle(file);
    return reason;
#endif
}

QString delete_file(const QString& path)
{
    return FileToDelete(path).remove();
}

} // namespace kalv::platform
