#include "web.h"

#include <charconv>
#include <string>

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

namespace {

bool passed_over(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool may_be_in_number(char16_t c)
{
    return c < 0x80 && (is_digit(char(c)) || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E');
}

} // namespace

double leading_number(QStringView text)
{
    // The characters that may make up a number, with the passed-over ones taken out; anything
    // else ends the text here, since it cannot continue a number.
    std::string s;
    for (QChar c : text) {
        if (passed_over(c))
            continue;
        if (!may_be_in_number(c.unicode()))
            break;
        s += char(c.unicode());
    }

    size_t p = 0;
    const bool negative = p < s.size() && s[p] == '-';
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        ++p;
    const size_t start = p;
    size_t digits = 0;
    for (; p < s.size() && is_digit(s[p]); ++p)
        ++digits;
    if (p < s.size() && s[p] == '.') {
        for (++p; p < s.size() && is_digit(s[p]); ++p)
            ++digits;
    }
    if (digits == 0)
        return 0;
    size_t end = p;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        size_t q = p + 1;
        if (q < s.size() && (s[q] == '+' || s[q] == '-'))
            ++q;
        const size_t exponent = q;
        while (q < s.size() && is_digit(s[q]))
            ++q;
        if (q > exponent) // an "e" without digits is not part of the number
            end = q;
    }

    // from_chars never looks at the locale.
    double value = 0;
    const auto [last, error] = std::from_chars(s.data() + start, s.data() + end, value);
    if (error != std::errc() || last != s.data() + end)
        return 0;
    return negative ? -value : value;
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
