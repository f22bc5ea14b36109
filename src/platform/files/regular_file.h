#pragma once
// Reading outside data without trusting it: only regular files are opened (a pipe or a device put
// in a file's place must neither block nor feed endless bytes), and reads are bounded by the bytes
// actually read, never by the size a file claims (/proc files claim 0 and read without end).

#include "files.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kalv::platform {

#ifdef Q_OS_UNIX
// A descriptor open for reading on `path`, or -1 when it cannot be opened or is not a regular
// file. Checked on the open descriptor, so no swap after the check can slip in; it never blocks.
int open_regular_fd(const QString& path);
#endif

#ifdef Q_OS_UNIX
// The stamp of the file `st` was read of.
FileStamp stamp_of(const struct stat& st);
#else
// The stamp of the open file (a HANDLE); nothing when the system does not tell.
std::optional<FileStamp> stamp_of_handle(void* file);
#endif

// `file` open for reading on `path` when that is a regular file (checked as above).
bool open_regular_file(QFile& file, const QString& path);

// At most the first `limit` bytes of the rest of `file`; nothing when it yields more than it
// claimed to hold, or a read fails.
std::optional<QByteArray> read_start(QFile& file, qint64 limit);

} // namespace kalv::platform
