/*
 * Checks reading the first item of a settings file, copying a file over another name, and deleting
 * a file. Each test's rows pick a content, a kind of target or a disturbance; the test builds it
 * in a fresh temporary folder, makes the call, then looks at the returned text and at what is on
 * disk. For copying and deleting, an empty text means success and other text is the reason for
 * refusal. FileSizeLimit and OnFirstRead bring on trouble that ordinary files cannot: writes that
 * fail midway, and changes made while the copy runs.
 */
#include "files.h"
#include "fixtures.h"
#include "hostile_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <thread>
#endif

using namespace kalv::platform;
using kalv::test::names_in;
using kalv::test::read_file;
using kalv::test::write_file;

namespace {

QByteArray random_bytes(qsizetype size)
{
    // The bytes start uninitialized because the loop sets each one. Contents differ from call to
    // call, so an older target cannot pass for the new copy by having a fixed pattern in common.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

void set_mtime(const QString& path, const QDateTime& time)
{
    // ReadWrite keeps the content, where WriteOnly alone would truncate the file. The file has to
    // be open for setFileTime to work. A failed check marks the test as failed but returns only
    // from this helper.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QDateTime old_time()
{
    // Long past, so a copy stamped with the current time cannot match by chance, and in whole
    // seconds, so a file system with coarse times still gives back an equal value.
    return {QDate(2009, 6, 25), QTime(3, 23, 19)};
}

// How a copy is made to fail.
enum class CopyFailure {
    SourceGone,
    SourceFolder,
    NoTargetFolder,
    TargetFolderFile,
    TargetIsFolder,
    ReadOnly,
    DiskFull,
    EndlessSource // a link to a file that claims 0 bytes and reads on without end
};
// What stands where the settings file is expected.
enum class NotAFile { Pipe, EndlessLink, Folder };
// What stands at the path being deleted.
enum class AtPath { File, Nothing, Folder, ReadOnlyFile, Link, DanglingLink };

// Makes the next writes of this process fail past `bytes`, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
#ifdef Q_OS_UNIX
        // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write returns an error (EFBIG) instead, and the code under test can report
        // it.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
#else
        Q_UNUSED(bytes);
#endif
    }
    ~FileSizeLimit()
    {
#ifdef Q_OS_UNIX
        // The limit holds for the whole process, so the object should live just around the call
        // under test; later writes, the test's own included, then work as before.
        setrlimit(RLIMIT_FSIZE, &saved_);
#endif
    }

private:
#ifdef Q_OS_UNIX
    rlimit saved_{};
#endif
};

// from/a.jpg to be copied to to/a.jpg, and outside/victim.jpg, which no copy may touch.
struct CopyFolders {
    CopyFolders()
    {
        for (const char* folder : {"from", "to", "outside"})
            QVERIFY(QDir(dir.path()).mkdir(folder));
        write_file(victim, "victim");
    }
    // Must stay the first member: the paths below are built from it by their initializers, which
    // run in order of declaration and before the constructor's body. The folder and its contents
    // go when the struct does.
    QTemporaryDir dir;
    QString from = dir.filePath("from/a.jpg");
    QString to = dir.filePath("to/a.jpg");
    QString victim = dir.filePath("outside/victim.jpg");
};

// What another program does to a copy under way.
enum class Meddling { Shrink, RewriteKeepingTime, Grow, MoveTargetFolder, TemporaryToLink };

#ifdef Q_OS_LINUX
// Runs `act` once, when `path` is first read, while that read waits for it (on a thread of its
// own): the file changes after the copy has opened it and before its bytes are read.
class OnFirstRead {
public:
    // FAN_CLASS_CONTENT is what permits permission events. Such an event holds the reader until it
    // is answered, while a plain access event would only tell of a read that had already happened.
    OnFirstRead(const QString& path, std::function<void()> act)
        : notify_(fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC))
        , stop_(eventfd(0, EFD_CLOEXEC))
    {
        // The thread starts only if both the group and the mark on the file were obtained.
        // Otherwise nothing is watched and armed() stays false, which lets the test skip rather
        // than fail where the rights are lacking.
        if (notify_ >= 0
            && fanotify_mark(
                   notify_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, QFile::encodeName(path).constData())
                == 0)
            thread_ = std::thread([this, act = std::move(act)] { answer(act); });
    }
    ~OnFirstRead()
    {
        if (thread_.joinable()) {
            // An eventfd takes a counter of exactly eight bytes. Any value above zero makes it
            // readable, which wakes the endless poll in answer().
            const std::uint64_t one = 1;
            QCOMPARE(::write(stop_, &one, sizeof one), ssize_t(sizeof one));
            // Joined before the descriptors are closed, since the thread may still be polling or
            // answering on them.
            thread_.join();
        }
        for (const int fd : {notify_, stop_})
            if (fd >= 0)
                ::close(fd);
    }
    // The running thread holds `this` and the descriptors are closed by the destructor, so a copy
    // would close them twice.
    OnFirstRead(const OnFirstRead&) = delete;
    OnFirstRead& operator=(const OnFirstRead&) = delete;
    bool armed() const { return thread_.joinable(); }
    bool acted() const { return acted_; }

private:
    // Every read is let through; the first only once `act` is done.
    void answer(const std::function<void()>& act)
    {
        // The second entry is the way out: the poll has no timeout, so without it the thread would
        // wait for a next read for ever and the join would not return.
        pollfd fds[2] = {{notify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        while (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0) {
            // One read can deliver several events, so the buffer is walked with FAN_EVENT_NEXT,
            // which also lowers `left`. The alignment is needed because the bytes are used as
            // event structs. A failed read leaves `left` at -1, and FAN_EVENT_OK then ends the
            // walk at once.
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t left = ::read(notify_, buffer, sizeof buffer);
            for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, left);
                 event = FAN_EVENT_NEXT(event, left)) {
                // The flag is set before `act` runs, so it can run only once. `act` runs on the
                // thread that answers the events: it may write or resize the watched file, but
                // reading it would wait for an answer this thread cannot give.
                if (!acted_.exchange(true))
                    act();
                // The reader stays blocked until an answer naming the event's descriptor is
                // written. The kernel opens that descriptor for each event, so it also has to be
                // closed here.
                const fanotify_response allow{event->fd, FAN_ALLOW};
                ::write(notify_, &allow, sizeof allow);
                ::close(event->fd);
            }
        }
    }

    int notify_;
    int stop_;
    // Atomic because the watching thread sets it while the test's thread may ask for it.
    std::atomic<bool> acted_{false};
    std::thread thread_;
};
#endif

} // namespace

// Qt Test runs the private slots in order of declaration and finds the rows of a test by name:
// `copy_data` is called first, then `copy` once per row. Renaming one of a pair means renaming the
// other.
class PlatformFilesTest : public QObject {
    Q_OBJECT
private slots:
    void first_item_data();
    void first_item();
    void first_item_of_non_files_data();
    void first_item_of_non_files();
    void copy_data();
    void copy();
    void copy_onto_itself_data();
    void copy_onto_itself();
    void copy_failure_data();
    void copy_failure();
    void copy_over_a_link_data();
    void copy_over_a_link();
    void copy_onto_a_full_disk_data();
    void copy_onto_a_full_disk();
    void copy_while_meddled_with_data();
    void copy_while_meddled_with();
    void remove_data();
    void remove();
};

void PlatformFilesTest::first_item_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("has_item");
    QTest::addColumn<QString>("item");
    QTest::newRow("plain line") << QByteArray("/games/kalv\r\n") << true << "/games/kalv";
    // Quotes protect a separator: "/g/a,b" stays whole, while the same text without quotes ends at
    // the comma and gives /g/a.
    QTest::newRow("quoted keeps comma") << QByteArray("\"/g/a,b\"\n") << true << "/g/a,b";
    QTest::newRow("unquoted cut at comma") << QByteArray("/g/a,b\n") << true << "/g/a";
    QTest::newRow("trailing separator") << QByteArray("/g/a,\n") << true << "/g/a";
    QTest::newRow("blanks trimmed") << QByteArray("  /g/a  \n") << true << "/g/a";
    // An empty first line is an item, an empty one; the path on the second line is not taken in
    // its place. Only a file with no bytes at all has no item.
    QTest::newRow("blank first line") << QByteArray("\n/g/a\n") << true << "";
    QTest::newRow("no line end") << QByteArray("/g/a") << true << "/g/a";
    QTest::newRow("quote without end") << QByteArray("\"/g/a\n") << true << "/g/a";
    QTest::newRow("utf-8") << QByteArray("/g/カルヴェン\n") << true << QString::fromUtf8("/g/カルヴェン");
    QTest::newRow("empty file") << QByteArray() << false << "";
}

void PlatformFilesTest::first_item()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, has_item);
    QFETCH(QString, item);
    const std::optional<QString> parsed = parse_first_item(content);
    QCOMPARE(parsed.has_value(), has_item);
    if (has_item)
        QCOMPARE(*parsed, item);

    QTemporaryDir dir;
    QFile file(dir.filePath("kalv_sst.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Reading from disk must agree with parsing the same bytes in memory, including having no item
    // for the empty file.
    QCOMPARE(read_first_item(file.fileName()), parsed);
    QVERIFY(!read_first_item(dir.filePath("missing.ini")).has_value());
}

void PlatformFilesTest::first_item_of_non_files_data()
{
    QTest::addColumn<NotAFile>("kind");
    QTest::newRow("named pipe") << NotAFile::Pipe;
    QTest::newRow("link to an endless file") << NotAFile::EndlessLink;
    QTest::newRow("folder") << NotAFile::Folder;
}

void PlatformFilesTest::first_item_of_non_files()
{
    QFETCH(NotAFile, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("kalv_sst.ini");
    // Lives outside the switch so that the pipe is still there during the read and can be asked
    // afterwards whether it had to be released. Opening a pipe for reading normally waits for a
    // writer, so a plain open would hang here.
    std::unique_ptr<kalv::test::GuardedPipe> pipe;
    switch (kind) {
    case NotAFile::Pipe:
        pipe = std::make_unique<kalv::test::GuardedPipe>(path);
        QVERIFY(pipe->made());
        break;
    case NotAFile::EndlessLink:
        QVERIFY(QFile::link(kalv::test::endless_file, path));
        break;
    case NotAFile::Folder:
        QVERIFY(QDir(dir.path()).mkdir("kalv_sst.ini"));
        break;
    }
    // Cannot be read: the start-up stops before anything is read, as for a missing file.
    QVERIFY(!read_first_item(path).has_value());
    if (pipe)
        QVERIFY2(!pipe->released(), "the read blocked on the pipe");
}

void PlatformFilesTest::copy_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("old_target"); // null: no target yet
    QTest::newRow("new target") << random_bytes(5000) << QByteArray();
    // 100 bytes over 200000: had the old file been written over without being cut, 199900 old
    // bytes would follow the new ones.
    QTest::newRow("replaces a larger file") << random_bytes(100) << random_bytes(200000);
    QTest::newRow("replaces a smaller file") << random_bytes(200000) << random_bytes(10);
    QTest::newRow("empty source") << QByteArray("") << random_bytes(10);
    // 5 * 65536 + 123 is 327803 bytes, so the last piece is a partial one for any buffer size that
    // is a power of two above 1.
    QTest::newRow("many buffers, uneven end") << random_bytes(5 * 65536 + 123) << QByteArray();
}

void PlatformFilesTest::copy()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, old_target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("from"));
    QVERIFY(QDir(dir.path()).mkdir("to"));
    const QString from = dir.filePath("from/kalvshot090625_032319.jpg");
    const QString to = dir.filePath("to/kalvshot090625_032319.jpg");
    write_file(from, source);
    set_mtime(from, old_time());
    // Null and empty differ here: a null array means that no target is made, while an empty one
    // would make a target of 0 bytes.
    if (!old_target.isNull())
        write_file(to, old_target);

    QCOMPARE(copy_file_replacing(from, to), QString());
    QCOMPARE(read_file(to), source);
    QCOMPARE(read_file(from), source);
    // The copy takes over the source's modification time.
    QCOMPARE(QFileInfo(to).lastModified(), old_time());
    QCOMPARE(names_in(dir.filePath("to")), QStringList{QFileInfo(to).fileName()}); // no temporary left
}

void PlatformFilesTest::copy_onto_itself_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary folder
    QTest::newRow("same path") << "shots/a.jpg";
    QTest::newRow("other spelling") << "shots/./../shots/a.jpg";
    QTest::newRow("doubled separator") << "shots//a.jpg";
#ifdef Q_OS_UNIX
    QTest::newRow("through a linked folder") << "linked/a.jpg";
    // A second name for the same file in another folder. No comparison of paths, even with links
    // resolved, can tell that the two are one file.
    QTest::newRow("hard link") << "hard/a.jpg";
#endif
}

void PlatformFilesTest::copy_onto_itself()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("shots"));
    QVERIFY(QDir(dir.path()).mkdir("hard"));
    const QString from = dir.filePath("shots/a.jpg");
    const QByteArray bytes = random_bytes(70000);
    write_file(from, bytes);
    set_mtime(from, old_time());
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(dir.filePath("shots"), dir.filePath("linked")));
    QCOMPARE(::link(QFile::encodeName(from).constData(),
                 QFile::encodeName(dir.filePath("hard/a.jpg")).constData()),
        0);
#endif

    // A copy onto itself counts as a success that does nothing. Opening the target for writing and
    // truncating it would destroy the source before it was read.
    QCOMPARE(copy_file_replacing(from, dir.path() + '/' + target), QString());
    QCOMPARE(read_file(from), bytes);
    QCOMPARE(QFileInfo(from).lastModified(), old_time()); // not even rewritten
    QCOMPARE(names_in(dir.filePath("shots")), QStringList{"a.jpg"});
}

void PlatformFilesTest::copy_failure_data()
{
    QTest::addColumn<CopyFailure>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("source gone") << CopyFailure::SourceGone << "コピー元のファイルがありません。";
    QTest::newRow("source is a folder") << CopyFailure::SourceFolder << "コピー元のファイルがありません。";
    QTest::newRow("target folder missing")
        << CopyFailure::NoTargetFolder << "コピー先のフォルダがありません。";
    QTest::newRow("target folder is a file")
        << CopyFailure::TargetFolderFile << "コピー先のフォルダがありません。";
    QTest::newRow("target name is a folder")
        << CopyFailure::TargetIsFolder << "コピー先に同じ名前のフォルダがあります。";
    // On Unix, renaming over a file needs rights on the folder and not on the file, so a read-only
    // target has to be refused by a check of its own.
    QTest::newRow("target read-only") << CopyFailure::ReadOnly << "コピー先のファイルは読み取り専用です。";
#ifdef Q_OS_UNIX
    // The limit falls inside a write, which then writes only part of its bytes.
    QTest::newRow("file size limit midway")
        << CopyFailure::DiskFull
        << "コピー先に書き込めません（" + QString::fromLocal8Bit(strerror(EFBIG)) + "）。";
    QTest::newRow("source reads on past its size")
        << CopyFailure::EndlessSource << "コピー元のファイルが読み取り中に変わりました。";
#endif
}

void PlatformFilesTest::copy_failure()
{
    QFETCH(CopyFailure, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkdir("from"));
    QVERIFY(root.mkdir("to"));
    QString from = dir.filePath("from/a.jpg");
    QString to = dir.filePath("to/a.jpg");
    const QByteArray source = random_bytes(300000);
    const QByteArray old_target = random_bytes(1000);
    write_file(from, source);
    write_file(to, old_target);

    switch (kind) {
    case CopyFailure::SourceGone:
        QVERIFY(QFile::remove(from));
        break;
    case CopyFailure::SourceFolder:
        from = dir.filePath("from/b.jpg");
        QVERIFY(root.mkdir("from/b.jpg"));
        break;
    case CopyFailure::NoTargetFolder:
        to = dir.filePath("missing/a.jpg");
        break;
    case CopyFailure::TargetFolderFile:
        write_file(dir.filePath("plain"), "x");
        to = dir.filePath("plain/a.jpg");
        break;
    case CopyFailure::TargetIsFolder:
        to = dir.filePath("to/b.jpg");
        QVERIFY(root.mkdir("to/b.jpg"));
        break;
    case CopyFailure::ReadOnly:
        QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    case CopyFailure::DiskFull:
        break; // the limit is set around the copy itself
    case CopyFailure::EndlessSource:
        from = dir.filePath("from/endless.jpg");
        QVERIFY(QFile::link(kalv::test::endless_file, from));
        break;
    }
    // Taken after the case is set up, so what the set-up put into the folder counts as already
    // there and only traces of the copy show as a difference.
    const QStringList before = names_in(dir.filePath("to"));

    QString got;
    // With the source of 300000 bytes, the limit of 100000 is reached about a third of the way in.
    // The limit ends with this block, before the checks below.
    if (kind == CopyFailure::DiskFull || kind == CopyFailure::EndlessSource) {
        // For the endless source, the limit stands for the disk it would fill.
        FileSizeLimit limit(kind == CopyFailure::DiskFull ? 100000 : 64 * 1024);
        got = copy_file_replacing(from, to);
    } else {
        got = copy_file_replacing(from, to);
    }

    QVERIFY2(got.startsWith(reason), qPrintable(got));
    QVERIFY2(!got.contains("canceled"), qPrintable(got)); // the reason, not the clean-up
    // Spelled out instead of using `to`, which several cases have pointed elsewhere; the file
    // first written there must be intact in those cases as well.
    QCOMPARE(read_file(dir.filePath("to/a.jpg")), old_target); // the old target is intact
    QCOMPARE(names_in(dir.filePath("to")), before); // no temporary left, nothing made
    QVERIFY(!root.exists("missing"));
    QVERIFY(QFileInfo(dir.filePath("to/b.jpg")).isDir() == (kind == CopyFailure::TargetIsFolder));
    // The source is compared only where it is a file with known bytes. It may be gone or a folder,
    // and reading the endless one whole would not end.
    if (QFileInfo::exists(from) && QFileInfo(from).isFile() && kind != CopyFailure::EndlessSource)
        QCOMPARE(read_file(from), source);
}

void PlatformFilesTest::copy_over_a_link_data()
{
    // The link in the tool's folder, named like the shot, points to:
    QTest::addColumn<QString>("points_to"); // relative to the temporary folder
    QTest::newRow("a file outside") << "outside/victim.jpg";
    // The target of the link does not exist. A copy that wrote through the link would create it,
    // which the listing of the outside folder would show.
    QTest::newRow("nothing outside (dangling)") << "outside/new.jpg";
    QTest::newRow("a read-only file outside") << "outside/read-only.jpg";
    // Here the target resolves to the source, yet the link must be replaced by a real copy. A
    // same-file check that followed the last link would take this for a copy onto itself and leave
    // the link standing.
    QTest::newRow("the source itself") << "from/a.jpg";
}

// The copy replaces the name in the folder, never what a link of that name points to.
void PlatformFilesTest::copy_over_a_link()
{
    QFETCH(QString, points_to);
    const CopyFolders folders;
    const QTemporaryDir& dir = folders.dir;
    const QString& from = folders.from;
    const QString& to = folders.to;
    const QByteArray source = random_bytes(100000);
    write_file(from, source);
    write_file(dir.filePath("outside/read-only.jpg"), "read-only");
    // Read-only rights count for a target file itself, not for a file that a link in its place
    // leads to, so this row expects success.
    QVERIFY(QFile::setPermissions(dir.filePath("outside/read-only.jpg"), QFile::ReadOwner));
    QVERIFY(QFile::link(dir.filePath(points_to), to));

    QCOMPARE(copy_file_replacing(from, to), QString());
    QVERIFY(!QFileInfo(to).isSymLink());
    QCOMPARE(read_file(to), source);
    QCOMPARE(read_file(from), source);
    QCOMPARE(read_file(dir.filePath("outside/victim.jpg")), QByteArray("victim"));
    QCOMPARE(read_file(dir.filePath("outside/read-only.jpg")), QByteArray("read-only"));
    QCOMPARE(names_in(dir.filePath("outside")), (QStringList{"read-only.jpg", "victim.jpg"}));
    QCOMPARE(names_in(dir.filePath("to")), QStringList{"a.jpg"});
}

void PlatformFilesTest::copy_onto_a_full_disk_data()
{
    QTest::addColumn<bool>("older_copy");
    QTest::addColumn<bool>("full_before"); // nothing left free before the copy starts
    QTest::addColumn<int>("source_bytes");
    QTest::addColumn<int>("disk_kib");
    QTest::newRow("to a new name") << false << false << 400 * 1024 << 256;
    QTest::newRow("replacing an older copy") << true << false << 400 * 1024 << 256;
    QTest::newRow("to a new name, disk already full") << false << true << 400 * 1024 << 256;
    QTest::newRow("replacing an older copy, disk already full") << true << true << 400 * 1024 << 256;
    // 10 KiB would fit on the empty disk of 256 KiB; it fails only because the filler has taken
    // the space.
    QTest::newRow("small, to a new name, disk already full") << false << true << 10 * 1024 << 256;
    QTest::newRow("small, replacing an older copy, disk already full") << true << true << 10 * 1024 << 256;
    // The disk fills up within one write, which then writes only part of its bytes.
    QTest::newRow("to a new name, a write cut short") << false << false << 20954 << 16;
    QTest::newRow("a write cut short, uneven") << false << false << 300001 << 200;
}

// The reason is the one the failing call gave, whether or not an older copy is replaced.
void PlatformFilesTest::copy_onto_a_full_disk()
{
    QFETCH(bool, older_copy);
    QFETCH(bool, full_before);
    QFETCH(int, source_bytes);
    QFETCH(int, disk_kib);
#ifdef Q_OS_UNIX
    if (geteuid() != 0)
        QSKIP("a small tmpfs for the full disk needs root");
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    QVERIFY(QDir(dir.path()).mkdir("disk"));
    const QByteArray size = "size=" + QByteArray::number(disk_kib) + "k";
    if (mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, size.constData()) != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: %1").arg(strerror(errno))));
    // Declared after `dir`, so it runs first: the disk is detached before the temporary folder is
    // removed. MNT_DETACH takes it out of the tree even if something still has a file open on it.
    const auto unmount = qScopeGuard([&] { umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    const QString from = dir.filePath("a.jpg");
    const QString to = disk + "/a.jpg";
    write_file(from, random_bytes(source_bytes));
    // At most a quarter of the disk, so the older copy itself fits: for 256 KiB both bounds give
    // 64 KiB.
    const QByteArray old_target = random_bytes(qMin(64 * 1024, disk_kib * 1024 / 4));
    if (older_copy)
        write_file(to, old_target);
    if (full_before) {
        QFile filler(disk + "/filler");
        // Unbuffered, so that each write reports what the disk took. With a buffer the loop could
        // count blocks that were not yet stored. It ends at the first block that is short or
        // refused.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
    }

    const QString got = copy_file_replacing(from, to);
    QVERIFY2(got.contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(got));
    QCOMPARE(read_file(to), older_copy ? old_target : QByteArray());
    QStringList left = names_in(disk);
    // The filler belongs to the test. It is there only in some rows, and removeOne does nothing
    // when it is absent.
    left.removeOne("filler");
    QCOMPARE(left, older_copy ? QStringList{"a.jpg"} : QStringList{});
#else
    Q_UNUSED(older_copy);
    Q_UNUSED(full_before);
    Q_UNUSED(source_bytes);
    Q_UNUSED(disk_kib);
    QSKIP("needs a mount of a small file system");
#endif
}

void PlatformFilesTest::copy_while_meddled_with_data()
{
    QTest::addColumn<Meddling>("meddling");
    QTest::addColumn<QString>("reason"); // empty: copied
    const QString changed = QStringLiteral("コピー元のファイルが読み取り中に変わりました。");
    QTest::newRow("source shrunk") << Meddling::Shrink << changed;
    QTest::newRow("source rewritten in place, its time put back") << Meddling::RewriteKeepingTime << changed;
    QTest::newRow("source grown") << Meddling::Grow << changed;
    QTest::newRow("the tool's folder moved away")
        << Meddling::MoveTargetFolder << QStringLiteral("コピー先のフォルダがコピーの間に移動されました。");
    // Nothing of the copy has a name while it is written, so there is nothing to swap.
    QTest::newRow("a hidden file in the tool's folder swapped for a link") << Meddling::TemporaryToLink << "";
}

// Another program changes the source or the target's folder after the copy has started: the copy
// is the source as it was, whole, or it is refused and leaves nothing behind.
void PlatformFilesTest::copy_while_meddled_with()
{
    QFETCH(Meddling, meddling);
    QFETCH(QString, reason);
#ifdef Q_OS_LINUX
    const CopyFolders folders;
    const QTemporaryDir& dir = folders.dir;
    QDir root(dir.path());
    const QString& from = folders.from;
    const QString& to = folders.to;
    const QString& victim = folders.victim;
    // Large enough that the edits at 1 MiB and 2 MiB fall inside the file, with 17 odd bytes at
    // the end.
    const QByteArray source = random_bytes(3 * 1024 * 1024 + 17);
    const QByteArray old_target = random_bytes(1000);
    write_file(from, source);
    write_file(to, old_target);
    write_file(dir.filePath("to/.hidden.jpg"), "hidden");
    const QStringList before = names_in(dir.filePath("to"));

    const auto meddle = [&] {
        QFile file(from);
        switch (meddling) {
        case Meddling::Shrink:
            QVERIFY(file.resize(1024 * 1024));
            break;
        case Meddling::RewriteKeepingTime: {
            // The nine bytes go in at 2 MiB, inside the file, so the size stays the same, and the
            // time is put back afterwards. A check of size and modification time alone would miss
            // this change.
            const auto modified = std::filesystem::last_write_time(file.filesystemFileName());
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(2 * 1024 * 1024));
            QCOMPARE(file.write("rewritten"), 9);
            // Closed before the time is put back: bytes still buffered would otherwise be written
            // later and set a new time.
            file.close();
            std::filesystem::last_write_time(file.filesystemFileName(), modified);
            break;
        }
        case Meddling::Grow:
            QVERIFY(file.open(QIODevice::Append));
            // These bytes reach the file at the latest when `file` is closed at the end of the
            // lambda, which is still before the waiting read is let through.
            QCOMPARE(file.write("more"), 4);
            break;
        case Meddling::MoveTargetFolder:
            QVERIFY(root.rename("to", "moved"));
            break;
        case Meddling::TemporaryToLink:
            for (const QString& name : names_in(dir.filePath("to"))) {
                const QString path = dir.filePath("to/" + name);
                // Names that were not there before the copy can only be its temporaries. Each
                // would be swapped for a link to the victim, so writing on by name would damage
                // that file.
                if (!before.contains(name))
                    QVERIFY(QFile::remove(path) && QFile::link(victim, path));
            }
            break;
        }
    };
    QString got;
    {
        // The inner block ends the watch before the checks. While it lasts, reads of the source
        // wait for the watching thread.
        const OnFirstRead tamper(from, meddle);
        if (!tamper.armed())
            QSKIP("watching the reads of a file needs fanotify and the right to use it");
        got = copy_file_replacing(from, to);
        // Without this, a copy that did not read the source through a watched read would pass
        // undisturbed and prove nothing.
        QVERIFY(tamper.acted());
    }

    QCOMPARE(got, reason);
    QCOMPARE(read_file(victim), QByteArray("victim"));
    QCOMPARE(names_in(dir.filePath("outside")), QStringList{"victim.jpg"});
    if (meddling == Meddling::MoveTargetFolder) {
        // The copy must not make the folder anew at its old path; the older copy is looked for
        // where the folder went.
        QVERIFY(!root.exists("to"));
        QCOMPARE(names_in(dir.filePath("moved")), (QStringList{".hidden.jpg", "a.jpg"})); // nothing left
        QCOMPARE(read_file(dir.filePath("moved/a.jpg")), old_target);
        return;
    }
    QVERIFY(!QFileInfo(to).isSymLink());
    QCOMPARE(read_file(to), reason.isEmpty() ? source : old_target); // the older copy stays
    QCOMPARE(names_in(dir.filePath("to")), before);
    QCOMPARE(read_file(dir.filePath("to/.hidden.jpg")), QByteArray("hidden"));
#else
    Q_UNUSED(meddling);
    Q_UNUSED(reason);
    QSKIP("needs fanotify");
#endif
}

void PlatformFilesTest::remove_data()
{
    QTest::addColumn<AtPath>("kind");
    QTest::addColumn<QString>("reason"); // empty: deleted
    QTest::newRow("file") << AtPath::File << "";
    QTest::newRow("already gone") << AtPath::Nothing << "ファイルがありません。";
    QTest::newRow("a folder of that name") << AtPath::Folder << "フォルダは削除できません。";
    // Deleting on Unix asks for rights on the folder only, so this refusal too needs a look at the
    // file's own permissions.
    QTest::newRow("read-only") << AtPath::ReadOnlyFile << "読み取り専用のファイルです。";
#ifdef Q_OS_UNIX
    QTest::newRow("link: the link goes, its file stays") << AtPath::Link << "";
    QTest::newRow("dangling link") << AtPath::DanglingLink << "";
#endif
}

void PlatformFilesTest::remove()
{
    QFETCH(AtPath, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    const QString other = dir.filePath("other.jpg");
    write_file(other, "other");
    if (kind == AtPath::File || kind == AtPath::ReadOnlyFile)
        write_file(path, "shot");
    if (kind == AtPath::ReadOnlyFile)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    if (kind == AtPath::Folder)
        QVERIFY(QDir(dir.path()).mkdir("a.jpg"));
    if (kind == AtPath::Link)
        QVERIFY(QFile::link(other, path));
    if (kind == AtPath::DanglingLink)
        QVERIFY(QFile::link(dir.filePath("nowhere.jpg"), path));

    const QString got = delete_file(path);
    QCOMPARE(got, reason);
    // exists() follows links and is false for a dangling one, so a link left behind would go
    // unseen without isSymLink().
    const bool still_there = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    QCOMPARE(still_there, kind == AtPath::Folder || kind == AtPath::ReadOnlyFile);
    // Proves for the link row that the link was deleted and not the file it points to.
    QCOMPARE(read_file(other), QByteArray("other"));
}

QTEST_GUILESS_MAIN(PlatformFilesTest)
#include "test_platform_files.moc"
