#pragma once
// Side-by-side timing for the benchmarks: our code and its floor (or peer) run in turn, round
// after round, until the spread of both is known; each prints its median and spread, and the
// ratio of the medians.

#include <QElapsedTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kalv::bench {

struct Spread {
    double median = 0;
    double low = 0; // first quartile
    double high = 0; // third quartile
    std::size_t count = 0;
    // The interquartile range against the median.
    double relative() const { return median > 0 ? (high - low) / median : 0; }
};

inline Spread spread_of(std::vector<double> values)
{
    Spread s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const auto at
        = [&values](double q) { return values[std::size_t(std::lround(q * double(values.size() - 1)))]; };
    s.median = at(0.5);
    s.low = at(0.25);
    s.high = at(0.75);
    return s;
}

inline std::string describe(const Spread& s)
{
    char text[96];
    std::snprintf(text, sizeof text, "%8.2f ms (IQR %.2f-%.2f, n=%zu)", s.median, s.low, s.high, s.count);
    return text;
}

// Each run returns the milliseconds it measured itself (from the user's action to the frame).
using Run = std::function<double()>;

struct Rounds {
    int min = 11;
    int max = 61;
    double settled = 0.10; // stop once both interquartile ranges are this share of their medians
};

// Runs every one of `runs` in turn, round after round, after one warm-up each, until all spreads
// settle or the rounds run out. A run that returns a negative time has failed: it is left out of
// the later rounds, and keeps what it measured before.
inline std::vector<Spread> interleaved(const std::vector<Run>& runs, Rounds rounds = {})
{
    std::vector<std::vector<double>> times(runs.size());
    std::vector<bool> failed(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
        failed[r] = runs[r]() < 0;
    for (int i = 0; i < rounds.max; ++i) {
        bool settled = true;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (failed[r])
                continue;
            const double ms = runs[r]();
            failed[r] = ms < 0;
            if (!failed[r])
                times[r].push_back(ms);
            settled = settled && (failed[r] || spread_of(times[r]).relative() <= rounds.settled);
        }
        if (i + 1 >= rounds.min && settled)
            break;
    }
    std::vector<Spread> spreads;
    spreads.reserve(times.size());
    for (const std::vector<double>& t : times)
        spreads.push_back(spread_of(t));
    return spreads;
}

// Runs `ours` and `floor` in turn, after one warm-up each, until both spreads settle or the
// rounds run out.
inline std::pair<Spread, Spread> side_by_side(const Run& ours, const Run& floor, Rounds rounds = {})
{
    const std::vector<Spread> spreads = interleaved({ours, floor}, rounds);
    return {spreads[0], spreads[1]};
}

// One line of the table: both figures, the ratio of the medians and the target it is held to.
inline bool report(
    const char* what, const std::pair<Spread, Spread>& ms, double target, const char* floor_name = "floor")
{
    const double ratio = ms.first.median / ms.second.median;
    const bool ok = ratio <= target;
    std::printf("%s\n  ours  %s\n  %-5s %s\n  ratio %.2f (target <= %.2f) %s\n", what,
        describe(ms.first).c_str(), floor_name, describe(ms.second).c_str(), ratio, target,
        ok ? "ok" : "OVER");
    std::fflush(stdout);
    return ok;
}

// Without a display named, the benchmarks run on Qt's offscreen platform.
inline void default_to_offscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline double ms_since(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace kalv::bench
