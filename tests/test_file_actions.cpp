/*
 * Runs the platform's copy_file_replacing and delete_file on real files in temporary folders and
 * checks both the text they return and what is left on disk. An empty text means success, and a
 * failure gives a Japanese reason. Each scenario builds its own folder, makes one call, then
 * compares contents, times and folder listings, so a leftover temporary or a damaged neighbour
 * shows up as well as a wrong result. The small helpers at the top do the file work, and
 * FileSizeLimit provokes write failures without needing a full disk.
 */
#include "hostile_files.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace kalv::platform;

namespace {

// The buffer starts uninitialised and the loop overwrites each byte with a value from 0 to 255, as
// the bound 256 is exclusive. Contents differ from run to run, so two files made by separate calls
// practically never match by chance.
QByteArray random_bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Opening with WriteOnly empties an existing file first. A failed check here records the failure
// but returns only from this helper, so the calling test carries on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that can't be opened gives a null array, which QCOMPARE treats as equal to an empty one.
// A missing file and an empty file therefore look the same to callers; where the difference
// matters, the folder listing settles it.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void set_mtime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // ReadWrite keeps the contents, where WriteOnly would truncate the file. The file has to be
    // open for setFileTime to work.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Hidden and System are included so that dot-named temporaries and, on Unix, dangling links are
// listed too. Without them a leftover could go unnoticed.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A time in whole seconds, so it compares equal even where the file system stores no fractions,
// and far enough back that a freshly written file can't have it by accident.
const QDateTime old_time = QDateTime(QDate(2009, 6, 25), QTime(3, 23, 19));

// Makes the next writes of this process fail past `bytes`, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
#ifdef Q_OS_UNIX
        // Going past the limit raises SIGXFSZ, which by default ends the process. Once it is
        // ignored, the write call returns an error instead, and the code under test can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit keeps its saved value, so the destructor
        // may raise the soft one again without special rights.
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
#else
        Q_UNUSED(bytes);
#endif
    }
    ~FileSizeLimit()
    {
#ifdef Q_OS_UNIX
        setrlimit(RLIMIT_FSIZE, &saved_);
#endif
    }

private:
#ifdef Q_OS_UNIX
    rlimit saved_{};
#endif
};

} // namespace

// Qt Test runs the private slots by name: each _data slot fills a table, and the slot without the
// suffix runs once for each row, fetching its columns by the same names.
class FileActionsTest : public QObject {
    Q_OBJECT
private slots:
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
    void remove_data();
    void remove();
};

void FileActionsTest::copy_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("old_target"); // null: no target yet
    QTest::newRow("new target") << random_bytes(5000) << QByteArray();
    QTest::newRow("replaces a larger file") << random_bytes(100) << random_bytes(200000);
    QTest::newRow("replaces a smaller file") << random_bytes(200000) << random_bytes(10);
    // QByteArray("") is empty but not null. The distinction counts in the old_target column, where
    // null means that copy() creates no target at all.
    QTest::newRow("empty source") << QByteArray("") << random_bytes(10);
    // This makes 327680 + 123 = 327803 bytes, so a copy loop with a 64 KiB buffer would end on a
    // partial block of 123 bytes.
    QTest::newRow("many buffers, uneven end") << random_bytes(5 * 65536 + 123) << QByteArray();
}

void FileActionsTest::copy()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, old_target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("from"));
    QVERIFY(QDir(dir.path()).mkdir("to"));
    const QString from = dir.filePath("from/kalvshot090625_032319.jpg");
    const QString to = dir.filePath("to/kalvshot090625_032319.jpg");
    write(from, source);
    // Must come after the write, which would set the time to now.
    set_mtime(from, old_time);
    if (!old_target.isNull())
        write(to, old_target);

    QCOMPARE(copy_file_replacing(from, to), QString());
    QCOMPARE(read(to), source);
    QCOMPARE(read(from), source);
    QCOMPARE(QFileInfo(to).lastModified(), old_time);
    QCOMPARE(entries(dir.filePath("to")), QStringList{QFileInfo(to).fileName()}); // no temporary left
}

void FileActionsTest::copy_onto_itself_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary folder
    QTest::newRow("same path") << "shots/a.jpg";
    QTest::newRow("other spelling") << "shots/./../shots/a.jpg";
    QTest::newRow("doubled separator") << "shots//a.jpg";
#ifdef Q_OS_UNIX
    QTest::newRow("through a linked folder") << "linked/a.jpg";
    // Two directory entries for one file, with no link to resolve: comparing cleaned or resolved
    // paths can't reveal that source and target are the same.
    QTest::newRow("hard link") << "hard/a.jpg";
#endif
}

void FileActionsTest::copy_onto_itself()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("shots"));
    QVERIFY(QDir(dir.path()).mkdir("hard"));
    const QString from = dir.filePath("shots/a.jpg");
    const QByteArray bytes = random_bytes(70000);
    write(from, bytes);
    set_mtime(from, old_time);
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(dir.filePath("shots"), dir.filePath("linked")));
    QCOMPARE(::link(QFile::encodeName(from).constData(),
                 QFile::encodeName(dir.filePath("hard/a.jpg")).constData()),
        0);
#endif

    // The target is joined as plain text so that the "./../" and "//" spellings reach the function
    // as written.
    QCOMPARE(copy_file_replacing(from, dir.path() + '/' + target), QString());
    // Opening the target for writing before noticing that it is the source would have emptied
    // these 70000 bytes.
    QCOMPARE(read(from), bytes);
    QCOMPARE(QFileInfo(from).lastModified(), old_time); // not even rewritten
    QCOMPARE(entries(dir.filePath("shots")), QStringList{"a.jpg"});
}

// The kind column picks the setup in copy_failure(), and reason is the start of the expected
// message.
void FileActionsTest::copy_failure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("source gone") << "source gone"
                                 << "コピー元のファイルがありません。";
    QTest::newRow("source is a folder") << "source folder"
                                        << "コピー元のファイルがありません。";
    QTest::newRow("target folder missing") << "no target folder"
                                           << "コピー先のフォルダがありません。";
    QTest::newRow("target folder is a file") << "target folder file"
                                             << "コピー先のフォルダがありません。";
    QTest::newRow("target name is a folder") << "target is folder"
                                             << "コピー先に同じ名前のフォルダがあります。";
    QTest::newRow("target read-only") << "read-only"
                                      << "コピー先のファイルは読み取り専用です。";
#ifdef Q_OS_UNIX
    // The expected text stops at the opening bracket because the rest of the message isn't fixed
    // here; startsWith() accepts whatever follows.
    QTest::newRow("disk full midway") << "full"
                                      << "コピー先に書き込めません（";
    // Runs under the same size limit as the row above, yet expects the message about a changed
    // source instead of the one about writing.
    QTest::newRow("source reads on past its size") << "endless"
                                                   << "コピー元のファイルが読み取り中に変わりました。";
#endif
}

// Each row starts from a copy that could succeed, with a source and an older target in place, and
// then spoils one thing. Whatever the kind, to/a.jpg must keep its old bytes.
void FileActionsTest::copy_failure()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkdir("from"));
    QVERIFY(root.mkdir("to"));
    QString from = dir.filePath("from/a.jpg");
    QString to = dir.filePath("to/a.jpg");
    // Well above the 65536 bytes that FileSizeLimit allows below, so the "full" row fails partway
    // through, while the 1000 bytes of the old target fit easily.
    const QByteArray source = random_bytes(300000);
    const QByteArray old_target = random_bytes(1000);
    write(from, source);
    write(to, old_target);

    if (kind == "source gone") {
        QVERIFY(QFile::remove(from));
    } else if (kind == "source folder") {
        from = dir.filePath("from/b.jpg");
        QVERIFY(root.mkdir("from/b.jpg"));
    } else if (kind == "no target folder") {
        to = dir.filePath("missing/a.jpg");
    } else if (kind == "target folder file") {
        write(dir.filePath("plain"), "x");
        to = dir.filePath("plain/a.jpg");
    } else if (kind == "target is folder") {
        to = dir.filePath("to/b.jpg");
        QVERIFY(root.mkdir("to/b.jpg"));
    } else if (kind == "read-only") {
        QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == "endless") {
        from = dir.filePath("from/endless.jpg");
        QVERIFY(QFile::link(kalv::test::endless_file, from));
    }
    // Taken after the setup, so that the b.jpg folder of the "target is folder" row counts as
    // present before the call.
    const QStringList before = entries(dir.filePath("to"));

    QString got;
    // The limit lives only inside this block. Its destructor restores the old one before the
    // checks that follow.
    if (kind == "full" || kind == "endless") {
        // For the endless source, the limit stands for the disk it would fill.
        FileSizeLimit limit(64 * 1024);
        got = copy_file_replacing(from, to);
    } else {
        got = copy_file_replacing(from, to);
    }

    QVERIFY2(got.startsWith(reason), qPrintable(got));
    QVERIFY2(!got.contains("canceled"), qPrintable(got)); // the reason, not the clean-up
    QCOMPARE(read(dir.filePath("to/a.jpg")), old_target); // the old target is intact
    QCOMPARE(entries(dir.filePath("to")), before); // no temporary left, nothing made
    QVERIFY(!root.exists("missing"));
    QVERIFY(QFileInfo(dir.filePath("to/b.jpg")).isDir() == (kind == "target is folder"));
    // Leaves out the rows whose source was removed or is a folder, and the endless one, which
    // readAll() could not read to an end.
    if (QFileInfo::exists(from) && QFileInfo(from).isFile() && kind != "endless")
        QCOMPARE(read(from), source);
}

void FileActionsTest::copy_over_a_link_data()
{
    // The link in the tool's folder, named like the shot, points to:
    QTest::addColumn<QString>("points_to"); // relative to the temporary folder
    QTest::newRow("a file outside") << "outside/victim.jpg";
    QTest::newRow("nothing outside (dangling)") << "outside/new.jpg";
    QTest::newRow("a read-only file outside") << "outside/read-only.jpg";
    // Writing through this link would truncate the source while it is being read.
    QTest::newRow("the source itself") << "from/a.jpg";
}

// The copy replaces the name in the folder, never what a link of that name points to.
void FileActionsTest::copy_over_a_link()
{
    QFETCH(QString, points_to);
    QTemporaryDir dir;
    QDir root(dir.path());
    for (const char* folder : {"from", "to", "outside"})
        QVERIFY(root.mkdir(folder));
    const QString from = dir.filePath("from/a.jpg");
    const QString to = dir.filePath("to/a.jpg");
    const QByteArray source = random_bytes(100000);
    write(from, source);
    write(dir.filePath("outside/victim.jpg"), "victim");
    write(dir.filePath("outside/read-only.jpg"), "read-only");
    // A permission check that followed the link would see this read-only file and refuse, but the
    // row expects the copy to succeed.
    QVERIFY(QFile::setPermissions(dir.filePath("outside/read-only.jpg"), QFile::ReadOwner));
    QVERIFY(QFile::link(dir.filePath(points_to), to));

    QCOMPARE(copy_file_replacing(from, to), QString());
    // isSymLink() looks at the name itself, so this shows that the link was replaced and not
    // followed.
    QVERIFY(!QFileInfo(to).isSymLink());
    QCOMPARE(read(to), source);
    QCOMPARE(read(from), source);
    QCOMPARE(read(dir.filePath("outside/victim.jpg")), QByteArray("victim"));
    QCOMPARE(read(dir.filePath("outside/read-only.jpg")), QByteArray("read-only"));
    // The exact listing also proves that the dangling row did not create outside/new.jpg through
    // its link.
    QCOMPARE(entries(dir.filePath("outside")), (QStringList{"read-only.jpg", "victim.jpg"}));
    QCOMPARE(entries(dir.filePath("to")), QStringList{"a.jpg"});
}

// Sizes are set against the 256 KiB file system mounted below: 400 KiB can't fit even when it is
// empty, whereas 10 KiB would fit and fails only because the disk was filled beforehand.
void FileActionsTest::copy_onto_a_full_disk_data()
{
    QTest::addColumn<bool>("older_copy");
    QTest::addColumn<bool>("full_before"); // nothing left free before the copy starts
    QTest::addColumn<int>("source_kib");
    QTest::newRow("to a new name") << false << false << 400;
    QTest::newRow("replacing an older copy") << true << false << 400;
    QTest::newRow("to a new name, disk already full") << false << true << 400;
    QTest::newRow("replacing an older copy, disk already full") << true << true << 400;
    QTest::newRow("small, to a new name, disk already full") << false << true << 10;
    QTest::newRow("small, replacing an older copy, disk already full") << true << true << 10;
}

// The reason is the one the failing call gave, whether or not an older copy is replaced.
void FileActionsTest::copy_onto_a_full_disk()
{
    QFETCH(bool, older_copy);
    QFETCH(bool, full_before);
    QFETCH(int, source_kib);
#ifdef Q_OS_UNIX
    if (geteuid() != 0)
        QSKIP("a small tmpfs for the full disk needs root");
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    QVERIFY(QDir(dir.path()).mkdir("disk"));
    if (mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: %1").arg(strerror(errno))));
    // Declared after dir, so it runs first, also on an early return, and the mount is gone before
    // the temporary folder is deleted. MNT_DETACH lets the unmount go through even if something
    // still holds the disk open.
    const auto unmount = qScopeGuard([&] { umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    const QString from = dir.filePath("a.jpg");
    const QString to = disk + "/a.jpg";
    write(from, random_bytes(source_kib * 1024));
    const QByteArray old_target = random_bytes(64 * 1024);
    // The older copy has to be written before the filler takes the remaining space.
    if (older_copy)
        write(to, old_target);
    if (full_before) {
        QFile filler(disk + "/filler");
        // Unbuffered, so each block reaches the file system at once and the return value tells
        // whether it fitted. The loop stops at the first short or failed write.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
    }

    const QString got = copy_file_replacing(from, to);
    QVERIFY2(got.contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(got));
    // With no older copy the target must not exist, and read() then gives the null array expected
    // here. The listing below rules out an empty file left behind.
    QCOMPARE(read(to), older_copy ? old_target : QByteArray());
    QStringList left = entries(disk);
    left.removeOne("filler");
    QCOMPARE(left, older_copy ? QStringList{"a.jpg"} : QStringList{});
#else
    Q_UNUSED(older_copy);
    Q_UNUSED(full_before);
    Q_UNUSED(source_kib);
    QSKIP("needs a mount of a small file system");
#endif
}

// Here reason is the whole returned text, compared exactly, and not just its beginning as in
// copy_failure().
void FileActionsTest::remove_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: deleted
    QTest::newRow("file") << "file"
                          << "";
    QTest::newRow("already gone") << "gone"
                                  << "ファイルがありません。";
    QTest::newRow("a folder of that name") << "folder"
                                           << "フォルダは削除できません。";
    QTest::newRow("read-only") << "read-only"
                               << "読み取り専用のファイルです。";
#ifdef Q_OS_UNIX
    QTest::newRow("link: the link goes, its file stays") << "link"
                                                         << "";
    QTest::newRow("dangling link") << "dangling"
                                   << "";
#endif
}

void FileActionsTest::remove()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    const QString other = dir.filePath("other.jpg");
    // A bystander in most rows and the link's destination in the "link" row; its contents must
    // survive either way. The "gone" row creates nothing at path.
    write(other, "other");
    if (kind == "file" || kind == "read-only")
        write(path, "shot");
    if (kind == "read-only")
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("a.jpg"));
    if (kind == "link")
        QVERIFY(QFile::link(other, path));
    if (kind == "dangling")
        QVERIFY(QFile::link(dir.filePath("nowhere.jpg"), path));

    const QString got = delete_file(path);
    QCOMPARE(got, reason);
    // exists() follows links and reports false for a dangling one, so isSymLink() is needed to
    // notice a link that was not deleted.
    const bool still_there = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    QCOMPARE(still_there, kind == "folder" || kind == "read-only");
    QCOMPARE(read(other), QByteArray("other"));
}

// Starts a QCoreApplication without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(FileActionsTest)
#include "test_file_actions.moc"
