#pragma once
// A process's resident memory as the kernel counts it (/proc/PID/status and smaps), in MiB: what
// the memory benchmarks read of ours and of the peers alike.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kalv::bench {

struct Resident {
    double rss = 0; // VmRSS: anonymous + file-backed + shared memory
    double anon = 0;
    double file = 0;
    double shmem = 0;
    double peak = 0; // VmHWM: the highest RSS since the process began
    bool read = false;
};

// `pid` 0: this process.
inline Resident resident(pid_t pid = 0)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    Resident r;
    if (!status.open(QIODevice::ReadOnly))
        return r;
    const auto kib = [](const QByteArray& line) {
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    };
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            r.rss = kib(line);
        else if (line.startsWith("RssAnon:"))
            r.anon = kib(line);
        else if (line.startsWith("RssFile:"))
            r.file = kib(line);
        else if (line.startsWith("RssShmem:"))
            r.shmem = kib(line);
        else if (line.startsWith("VmHWM:"))
            r.peak = kib(line);
    }
    r.read = r.rss > 0;
    return r;
}

inline void print_resident(const char* name, const Resident& r)
{
    std::printf("  %-16s RSS %6.1f MiB (anon %5.1f, file %5.1f, shared %5.1f)  peak %6.1f MiB\n", name, r.rss,
        r.anon, r.file, r.shmem, r.peak);
}

// Where the resident memory lies, from /proc/PID/smaps: the heaps and the large anonymous mappings
// (a picture, a thread's malloc arena) one by one, the small ones together, the files by name.
inline void print_mappings(pid_t pid, double at_least_mib = 0.5)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    struct Mapping {
        std::string name;
        double size = 0;
        double rss = 0;
        double anon = 0;
    };
    std::vector<Mapping> mappings;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QList<QByteArray> range = fields[0].split('-');
            Mapping m;
            m.size
                = double(range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16)) / 1048576.0;
            m.name = fields.size() > 5 ? fields.mid(5).join(' ').toStdString() : std::string();
            mappings.push_back(m);
        } else if (!mappings.empty() && fields.size() >= 2 && fields[0] == "Rss:") {
            mappings.back().rss = fields[1].toDouble() / 1024.0;
        } else if (!mappings.empty() && fields.size() >= 2 && fields[0] == "Anonymous:") {
            mappings.back().anon = fields[1].toDouble() / 1024.0;
        }
    }
    std::map<std::string, std::pair<double, double>> files; // name: resident, of it anonymous
    double small_anon = 0;
    int small_count = 0;
    std::vector<Mapping> large;
    for (const Mapping& m : mappings) {
        if (!m.name.empty() && m.name[0] != '[') {
            files[m.name].first += m.rss;
            files[m.name].second += m.anon;
        } else if (m.rss >= at_least_mib) {
            large.push_back(m);
        } else {
            small_anon += m.rss;
            small_count += m.rss > 0 ? 1 : 0;
        }
    }
    std::sort(large.begin(), large.end(), [](const Mapping& a, const Mapping& b) { return a.rss > b.rss; });
    for (const Mapping& m : large)
        std::printf(
            "    %7.1f MiB of %7.1f  %s\n", m.rss, m.size, m.name.empty() ? "anonymous" : m.name.c_str());
    std::printf("    %7.1f MiB in %d smaller anonymous mappings\n", small_anon, small_count);
    std::vector<std::pair<std::string, std::pair<double, double>>> by_file(files.begin(), files.end());
    std::sort(by_file.begin(), by_file.end(),
        [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    double rest = 0;
    int rest_count = 0;
    for (std::size_t i = 0; i < by_file.size(); ++i) {
        if (i < 12 && by_file[i].second.first >= at_least_mib) {
            std::printf("    %7.1f MiB (%.1f written)  %s\n", by_file[i].second.first,
                by_file[i].second.second, by_file[i].first.c_str());
        } else {
            rest += by_file[i].second.first;
            ++rest_count;
        }
    }
    std::printf("    %7.1f MiB in %d other files\n", rest, rest_count);
}

} // namespace kalv::bench
