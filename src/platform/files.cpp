#include "platform.h"
#include "regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>
#ifdef Q_OS_WIN
#include <windows.h>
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
        return QString::fromLocal8Bit(content.mid(start, i - start));
    }
    const qsizetype start = i;
    while (i < n && content[i] != ',' && !is_line_end(content[i]))
        ++i;
    qsizetype end = i;
    while (end > start && is_blank(content[end - 1]))
        --end;
    return QString::fromLocal8Bit(content.mid(start, end - start));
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

QString last_error_text()
{
    return QString::fromStdString(std::generic_category().message(errno));
}

// A hidden, new file in the target's folder: the listing never shows a half-written copy, and the
// rename that ends the copy stays inside one file system.
QString open_temporary_beside(QFile& file, const QFileInfo& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".kalv-copy-%1.tmp")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        file.setFileName(target.absoluteDir().filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return {};
        if (!file.exists())
            break;
    }
    return with_detail(QStringLiteral("コピー先に書き込めません"), file.errorString());
}

// The whole source into `out`, unbuffered so that each failing write reports its own reason. A
// source that reads on past the size it claimed (a /proc file claims 0 bytes and never ends) is
// refused rather than copied until the disk is full.
QString write_copy(QFile& in, QFile& out, const QDateTime& modified)
{
    std::vector<char> buffer(1 << 16);
    const qint64 claimed = in.size();
    qint64 total = 0;
    for (;;) {
        const qint64 got = in.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            return with_detail(QStringLiteral("コピー元を読めません"), in.errorString());
        if (got == 0)
            break;
        total += got;
        if (total > claimed)
            return QStringLiteral("コピー元のファイルが読み取り中に変わりました。");
        if (out.write(buffer.data(), got) != got)
            return with_detail(QStringLiteral("コピー先に書き込めません"), out.errorString());
    }
    // A copy keeps the shot's modification time, as the system's own file copy does.
    out.setFileTime(modified, QFileDevice::FileModificationTime);
    out.close();
    if (out.error() != QFileDevice::NoError)
        return with_detail(QStringLiteral("コピー先に書き込めません"), out.errorString());
    return {};
}

// Replaces the name itself, a link of that name included, in one step: a failure leaves an old
// target as it was.
QString rename_over(const QString& temporary, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(
        QFileInfo(temporary).filesystemAbsoluteFilePath(), QFileInfo(to).filesystemAbsoluteFilePath(), error);
    return error
        ? with_detail(QStringLiteral("コピー先に書き込めません"), QString::fromStdString(error.message()))
        : QString();
}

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

    QFile in;
    if (!open_regular_file(in, from))
        return with_detail(QStringLiteral("コピー元を開けません"), last_error_text());
    QFile out;
    QString reason = open_temporary_beside(out, target);
    if (!reason.isEmpty())
        return reason;
    reason = write_copy(in, out, source.lastModified());
    if (reason.isEmpty())
        reason = rename_over(out.fileName(), to);
    if (!reason.isEmpty())
        out.remove();
    return reason;
}

QString delete_file(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("ファイルがありません。");
    if (info.isDir())
        return QStringLiteral("フォルダは削除できません。");
    if (!info.isSymLink() && is_read_only(info))
        return QStringLiteral("読み取り専用のファイルです。");
    QFile file(path);
    if (!file.remove())
        return with_detail(QStringLiteral("削除できません"), file.errorString());
    return {};
}

} // namespace kalv::platform
