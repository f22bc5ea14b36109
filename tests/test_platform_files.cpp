#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace kalv::platform;

namespace {

QByteArray random_bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void set_mtime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

const QDateTime old_time = QDateTime(QDate(2009, 6, 25), QTime(3, 23, 19));

// Makes the next writes of this process fail past `bytes`, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
#ifdef Q_OS_UNIX
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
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

class PlatformFilesTest : public QObject {
    Q_OBJECT
private slots:
    void first_item_data();
    void first_item();
    void copy_data();
    void copy();
    void copy_onto_itself_data();
    void copy_onto_itself();
    void copy_failure_data();
    void copy_failure();
    void remove_data();
    void remove();
};

void PlatformFilesTest::first_item_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("has_item");
    QTest::addColumn<QString>("item");
    QTest::newRow("plain line") << QByteArray("/games/kalv\r\n") << true << "/games/kalv";
    QTest::newRow("quoted keeps comma") << QByteArray("\"/g/a,b\"\n") << true << "/g/a,b";
    QTest::newRow("unquoted cut at comma") << QByteArray("/g/a,b\n") << true << "/g/a";
    QTest::newRow("trailing separator") << QByteArray("/g/a,\n") << true << "/g/a";
    QTest::newRow("blanks trimmed") << QByteArray("  /g/a  \n") << true << "/g/a";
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
    QCOMPARE(read_first_item(file.fileName()), parsed);
    QVERIFY(!read_first_item(dir.filePath("missing.ini")).has_value());
}

void PlatformFilesTest::copy_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("old_target"); // null: no target yet
    QTest::newRow("new target") << random_bytes(5000) << QByteArray();
    QTest::newRow("replaces a larger file") << random_bytes(100) << random_bytes(200000);
    QTest::newRow("replaces a smaller file") << random_bytes(200000) << random_bytes(10);
    QTest::newRow("empty source") << QByteArray("") << random_bytes(10);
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
    write(from, source);
    set_mtime(from, old_time);
    if (!old_target.isNull())
        write(to, old_target);

    QCOMPARE(copy_file_replacing(from, to), QString());
    QCOMPARE(read(to), source);
    QCOMPARE(read(from), source);
    QCOMPARE(QFileInfo(to).lastModified(), old_time);
    QCOMPARE(entries(dir.filePath("to")), QStringList{QFileInfo(to).fileName()}); // no temporary left
}

void PlatformFilesTest::copy_onto_itself_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary folder
    QTest::newRow("same path") << "shots/a.jpg";
    QTest::newRow("other spelling") << "shots/./../shots/a.jpg";
    QTest::newRow("doubled separator") << "shots//a.jpg";
#ifdef Q_OS_UNIX
    QTest::newRow("through a linked folder") << "linked/a.jpg";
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
    write(from, bytes);
    set_mtime(from, old_time);
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(dir.filePath("shots"), dir.filePath("linked")));
    QCOMPARE(::link(QFile::encodeName(from).constData(),
                 QFile::encodeName(dir.filePath("hard/a.jpg")).constData()),
        0);
#endif

    QCOMPARE(copy_file_replacing(from, dir.path() + '/' + target), QString());
    QCOMPARE(read(from), bytes);
    QCOMPARE(QFileInfo(from).lastModified(), old_time); // not even rewritten
    QCOMPARE(entries(dir.filePath("shots")), QStringList{"a.jpg"});
}

void PlatformFilesTest::copy_failure_data()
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
    QTest::newRow("disk full midway") << "full"
                                      << "コピー先に書き込めません（";
#endif
}

void PlatformFilesTest::copy_failure()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkdir("from"));
    QVERIFY(root.mkdir("to"));
    QString from = dir.filePath("from/a.jpg");
    QString to = dir.filePath("to/a.jpg");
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
    }
    const QStringList before = entries(dir.filePath("to"));

    QString got;
    if (kind == "full") {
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
    if (QFileInfo::exists(from) && QFileInfo(from).isFile())
        QCOMPARE(read(from), source);
}

void PlatformFilesTest::remove_data()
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

void PlatformFilesTest::remove()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    const QString other = dir.filePath("other.jpg");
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
    const bool still_there = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    QCOMPARE(still_there, kind == "folder" || kind == "read-only");
    QCOMPARE(read(other), QByteArray("other"));
}

QTEST_GUILESS_MAIN(PlatformFilesTest)
#include "test_platform_files.moc"
