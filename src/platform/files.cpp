#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <vector>

namespace kalv::platform {

QString program_folder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The item is on the first line; a settings file has no business being large.
    return parse_first_item(file.read(64 * 1024));
}

namespace {

// Same file under another spelling, through a link or, on Windows, in other letter case.
bool same_file(const QFileInfo& a, const QFileInfo& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a.filesystemAbsoluteFilePath(), b.filesystemAbsoluteFilePath(), error);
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

} // namespace

QString copy_file_replacing(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    if (!source.isFile())
        return QStringLiteral("コピー元のファイルがありません。");
    if (!target.absoluteDir().exists())
        return QStringLiteral("コピー先のフォルダがありません。");
    if (same_file(source, target))
        return {}; // copying onto itself must leave it intact
    if (target.isDir())
        return QStringLiteral("コピー先に同じ名前のフォルダがあります。");
    if (is_read_only(target))
        return QStringLiteral("コピー先のファイルは読み取り専用です。");

    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return with_detail(QStringLiteral("コピー元を開けません"), in.errorString());
    // QSaveFile writes a temporary file beside the target and renames it over the target only
    // when everything was written, so a failure leaves an old target as it was; left
    // uncommitted, it removes the temporary file itself.
    QSaveFile out(to);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return with_detail(QStringLiteral("コピー先に書き込めません"), out.errorString());
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const qint64 got = in.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            return with_detail(QStringLiteral("コピー元を読めません"), in.errorString());
        if (got == 0)
            break;
        if (out.write(buffer.data(), got) != got)
            return with_detail(QStringLiteral("コピー先に書き込めません"), out.errorString());
    }
    // A copy keeps the shot's modification time, as the system's own file copy does; flushed
    // first so no later write moves it again.
    if (out.flush())
        out.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
    if (!out.commit())
        return with_detail(QStringLiteral("コピー先に書き込めません"), out.errorString());
    return {};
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
