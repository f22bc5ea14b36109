/*
 * Opens a path only when it leads to a regular file, then reads a bounded start of it, giving
 * nothing if the file proves longer than its size said.
 */
#include "regular_file.h"

#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kalv::platform {

#ifdef Q_OS_UNIX

int open_regular_fd(const QString& path)
{
    // Non-blocking, or opening a pipe would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st { };
    // Asked of the open descriptor, not the path, so the file checked is the very one later read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Only the open needed the flag; reads through the descriptor block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool open_regular_file(QFile& file, const QString& path)
{
    const int fd = open_regular_fd(path);
    // From here `file` owns the descriptor and closes it.
    return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

#else

bool open_regular_file(QFile& file, const QString& path)
{
    file.setFileName(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
}

#endif

std::optional<QByteArray> read_start(QFile& file, qint64 limit)
{
    const qint64 claimed = file.size() - file.pos();
    if (claimed < 0)
        return std::nullopt;
    // One byte more than claimed, when there is room for it, tells a file that holds more.
    const qint64 wanted = claimed < limit ? claimed + 1 : limit;
    QByteArray data(qsizetype(wanted), Qt::Uninitialized);
    qint64 total = 0;
    // A read may give less than asked, so it repeats until `wanted` or the end.
    while (total < wanted) {
        const qint64 got = file.read(data.data() + total, wanted - total);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += got;
    }
    // With 10 bytes claimed and a limit of 100, 11 are asked for: getting 11 gives nothing,
    // getting 7 returns those 7.
    if (total > claimed)
        return std::nullopt;
    data.resize(qsizetype(total));
    return data;
}

} // namespace kalv::platform
