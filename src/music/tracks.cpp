#include "files.h"
#include "music.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kalv {

namespace {

struct Track {
    const char16_t* file;
    const char16_t* name;
};

constexpr std::array<Track, track_count> tracks{{
    {u"BGM_OstrelPort.mp3", u"オストレル港"},
    {u"BGM_OstrelField2.mp3", u"オストレル平原2"},
    {u"BGM_OstrelField.mp3", u"オストレル平原"},
    {u"BGM_Thornhall.mp3", u"古い聖堂？(未実装MAP)"},
    {u"BGM_SilentReef.mp3", u"BGM_SilentReef.mp3(求情報)"},
    {u"BGM_QRT.mp3", u"BGM_QRT.mp3(求情報)"},
    {u"BGM_Title.mp3", u"タイトル"},
    {u"BGM_Miraz2.mp3", u"ミラズ城下町2？(未実装MAP)"},
    {u"BGM_Miraz.mp3", u"月影の森"},
    {u"BGM_MirazGrave.mp3", u"ミラズ城墓地？(未実装MAP)"},
    {u"BGM_MirazPort.mp3", u"ミラズ港？(未実装MAP)"},
    {u"BGM_Goblin.mp3", u"灰色ゴブリン前哨基地"},
    {u"BGM_Canyon.mp3", u"霧雨の渓谷/霧雨の渓谷入口"},
    {u"BGM_Belqua.mp3", u"ベルクア"},
    {u"BGM_MirazCastle.mp3", u"ミラズ城？(未実装MAP)"},
    {u"BGM_Corvenna.mp3", u"コルヴェナ/コルヴェナ前哨基地"},
}};

const Track& track(int n)
{
    Q_ASSERT(n >= 0 && n < track_count);
    return tracks[std::size_t(n)];
}

// floor(scale × p) for p clamped to 0..1. The product of a quotient with a power of ten lands a
// few units in the last place below a whole number it stands for (100 × 0.29 gives
// 28.999999999999996); lift it by that much before cutting, so the played share is never
// under-counted. A real fraction of a millisecond answer lies far above that margin.
int played_units(double p, int scale)
{
    if (!(p > 0))
        return 0;
    if (p >= 1)
        return scale;
    const double units = scale * p * (1 + 8 * std::numeric_limits<double>::epsilon());
    return std::min(scale, int(std::floor(units)));
}

} // namespace

QString track_file(int n)
{
    return QString::fromUtf16(track(n).file);
}

QString track_name(int n)
{
    return QString::fromUtf16(track(n).name);
}

QString track_display_name(const QString& file, const QString& name)
{
    if (name != file)
        return name;
    return file.size() > 8 ? file.mid(4, file.size() - 8) : QString();
}

QString track_display_name(int n)
{
    return track_display_name(track_file(n), track_name(n));
}

QString music_folder(const QString& game_path)
{
    return platform::join_path(game_path, QDir::toNativeSeparators(QStringLiteral("Data/Sound/BGM")));
}

QString track_in_folder(const QString& folder, int n)
{
    return platform::join_path(folder, track_file(n));
}

QString track_path(const QString& game_path, int n)
{
    return track_in_folder(music_folder(game_path), n);
}

float bar_width(float back_width, double p)
{
    const int remaining = 100 - played_units(p, 100);
    return back_width * float(remaining / 100.0);
}

QString percent_text(double p)
{
    const int remaining = 1000 - played_units(p, 1000);
    return QStringLiteral("%1.%2%").arg(remaining / 10).arg(remaining % 10);
}

} // namespace kalv
