#include "leading_number.h"
#include "web.h"

namespace kalv {

ServiceAddresses service_addresses(const QString& service_host, const QString& version_tag)
{
    const QString script = QStringLiteral("http://") + service_host + QStringLiteral("/cgi-bin/kalv/act.cgi");
    return {
        script + QStringLiteral("?mode=sst_ver&ref=sst"),
        script + QStringLiteral("?mode=sst_clap&ref=sst") + version_tag,
        script + QStringLiteral("?mode=sst&ref=sst") + version_tag,
    };
}

QString user_agent(const QString& version_tag)
{
    return QStringLiteral("KalvenmoorSSTool/") + version_tag + QStringLiteral(" (Kalvenmoor SS Tool)");
}

double leading_number(QStringView text)
{
    // Blanks, tabs and line feeds are passed over, also inside the number; a carriage return is
    // none of them and ends it, so "1.03" CR LF "1" reads as 1.03.
    return read_leading_number(text, {.blanks = u" \t\n", .blanks_inside = true}).value;
}

std::optional<QString> newer_version_message(
    const QString& version_tag, const std::optional<QByteArray>& answer)
{
    if (!answer)
        return std::nullopt;
    // Latin-1 keeps every byte one character, so no byte sequence can turn into a digit.
    const double latest = leading_number(QString::fromLatin1(*answer));
    if (!(leading_number(version_tag) < latest))
        return std::nullopt;
    // QString::number always writes "." as the decimal point.
    return QStringLiteral("最新バージョン「") + QString::number(latest, 'f', 2)
        + QStringLiteral("」が公開されました");
}

bool clap_accepted(const std::optional<QByteArray>& answer)
{
    return answer && *answer == "clap ok";
}

} // namespace kalv
