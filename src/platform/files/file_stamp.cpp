/*
 * Builds a FileStamp from a file's device, file number, size and its modification and change
 * times, so that two stamps can be compared to tell whether a path still leads to the same,
 * unchanged file. file_stamp looks a path up and leaves the filling to a per-system helper, which
 * also serves callers that already hold a stat result or an open handle.
 */
#include "files.h"
#include "regular_file.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <windows.h>
#endif

namespace kalv::platform {

#ifdef Q_OS_UNIX

namespace {

qint64 nanoseconds(const timespec& time)
{
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

FileStamp stamp_of(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim),
        nanoseconds(st.st_ctim)};
}
#else

namespace {

qint64 nanoseconds(const FILETIME& time)
{
    return qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime) * 100;
}

} // namespace

std::optional<FileStamp> stamp_of_handle(void* file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // The change time comes only from the second query; if either fails there is no stamp rather
    // than a partial one.
    if (!GetFileInformationByHandle(file, &info)
        || !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    return FileStamp{info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
        qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow), nanoseconds(info.ftLastWriteTime),
        qint64(basic.ChangeTime.QuadPart) * 100};
}
#endif

std::optional<FileStamp> file_stamp(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st { };
    // stat follows links, so a link yields the stamp of what it points to.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return stamp_of(st);
#else
    // Attributes only: the file stays free for others to write, rename or delete.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    // stamp_of_handle leaves the handle open, so it is closed here whether or not a stamp came
    // back.
    std::optional<FileStamp> stamp = stamp_of_handle(file);
    CloseHandle(file);
    return stamp;
#endif
}

} // namespace kalv::platform
