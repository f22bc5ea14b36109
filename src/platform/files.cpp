#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

QString copy_file_replacing(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    if (!source.exists() || !source.isFile())
        return QStringLiteral("コピー元のファイルがありません。");
    if (!target.absoluteDir().exists())
        return QStringLiteral("コピー先のフォルダがありません。");
    if (target.exists() && source.canonicalFilePath() == target.canonicalFilePath())
        return {}; // the same file: copying onto itself must leave it intact
    if (target.isDir())
        return QStringLiteral("同じ名前のフォルダがあります。");

    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("コピー元を開けません（%1）。").arg(in.errorString());
    // QSaveFile writes a temporary file beside the target and renames it over the target only
    // when everything was written, so a failure leaves an old target as it was.
    QSaveFile out(to);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("コピー先に書き込めません（%1）。").arg(out.errorString());
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0) {
            out.cancelWriting();
            return QStringLiteral("コピー元を読めません（%1）。").arg(in.errorString());
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            return QStringLiteral("コピー先に書き込めません（%1）。").arg(out.errorString());
        }
    }
    if (!out.commit())
        return QStringLiteral("コピー先に書き込めません（%1）。").arg(out.errorString());
    return {};
}

QString delete_file(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("ファイルがありません。");
    if (info.isDir())
        return QStringLiteral("フォルダは削除できません。");
    QFile file(path);
    if (!file.remove())
        return QStringLiteral("削除できません（%1）。").arg(file.errorString());
    return {};
}

} // namespace kalv::platform
