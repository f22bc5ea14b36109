#pragma once
// A process's resident memory as the kernel counts it (/proc/PID/status and smaps), in MiB: what
// the memory benchmarks read of ours and of the peers alike.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>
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

struct Mapping {
    std::string name; // the file, [heap], [stack]; for an anonymous mapping what it seems to hold
    quint64 start = 0;
    quint64 end = 0;
    double size = 0;
    double rss = 0;
    double anon = 0; // of it written (a file's copied-on-write pages)
};

// An anonymous mapping that holds a thread's stack pointer is named after the thread; one that starts
// on 64 MiB, where glibc lays a thread's malloc arena, is named so.
inline void name_anonymous(pid_t pid, std::vector<Mapping>& mappings)
{
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile syscall(task + QLatin1Char('/') + tid + QStringLiteral("/syscall"));
        QFile comm(task + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (!syscall.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = syscall.readAll().simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const quint64 sp = fields[fields.size() - 2].toULongLong(nullptr, 16);
        const std::string thread = comm.readAll().trimmed().toStdString();
        for (Mapping& m : mappings) {
            if (sp >= m.start && sp < m.end && (m.name.empty() || m.name.rfind("stack of ", 0) == 0))
                m.name = (m.name.empty() ? "stack of " : m.name + ", ") + thread;
        }
    }
    for (Mapping& m : mappings) {
        if (m.name.empty() && m.start % (64ULL << 20) == 0)
            m.name = "malloc arena";
    }
}

inline std::vector<Mapping> read_mappings(pid_t pid)
{
    std::vector<Mapping> mappings;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return mappings;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QList<QByteArray> range = fields[0].split('-');
            Mapping m;
            m.start = range[0].toULongLong(nullptr, 16);
            m.end = range[1].toULongLong(nullptr, 16);
            m.size = double(m.end - m.start) / 1048576.0;
            m.name = fields.size() > 5 ? fields.mid(5).join(' ').toStdString() : std::string();
            mappings.push_back(m);
        } else if (!mappings.empty() && fields.size() >= 2 && fields[0] == "Rss:") {
            mappings.back().rss = fields[1].toDouble() / 1024.0;
        } else if (!mappings.empty() && fields.size() >= 2 && fields[0] == "Anonymous:") {
            mappings.back().anon = fields[1].toDouble() / 1024.0;
        }
    }
    name_anonymous(pid, mappings);
    return mappings;
}

inline bool is_file(const Mapping& m)
{
    return !m.name.empty() && m.name[0] == '/';
}

// name: resident, of it written
inline std::map<std::string, std::pair<double, double>> by_file(const std::vector<Mapping>& mappings)
{
    std::map<std::string, std::pair<double, double>> files;
    for (const Mapping& m : mappings) {
        if (is_file(m)) {
            files[m.name].first += m.rss;
            files[m.name].second += m.anon;
        }
    }
    return files;
}

// Where the resident memory lies: the heaps and the large anonymous mappings (a picture, a
// thread's malloc arena) one by one, the small ones together, the files by name.
inline void print_mappings(const std::vector<Mapping>& mappings, double at_least_mib = 0.5)
{
    double small_anon = 0;
    int small_count = 0;
    std::vector<Mapping> large;
    for (const Mapping& m : mappings) {
        if (is_file(m))
            continue;
        if (m.rss >= at_least_mib) {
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
    const auto files = by_file(mappings);
    std::vector<std::pair<std::string, std::pair<double, double>>> sorted(files.begin(), files.end());
    std::sort(sorted.begin(), sorted.end(),
        [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    double rest = 0;
    int rest_count = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i < 12 && sorted[i].second.first >= at_least_mib) {
            std::printf("    %7.1f MiB (%.1f written)  %s\n", sorted[i].second.first, sorted[i].second.second,
                sorted[i].first.c_str());
        } else {
            rest += sorted[i].second.first;
            ++rest_count;
        }
    }
    std::printf("    %7.1f MiB in %d other files\n", rest, rest_count);
}

inline void print_mappings(pid_t pid, double at_least_mib = 0.5)
{
    print_mappings(read_mappings(pid), at_least_mib);
}

// What `ours` holds over `theirs`, file by file (the files that differ by `at_least_mib` or more, the
// rest together) and in anonymous memory: where two programs' resident memory parts.
inline void print_mappings_over(
    const std::vector<Mapping>& ours, const std::vector<Mapping>& theirs, double at_least_mib = 0.1)
{
    const auto anonymous = [](const std::vector<Mapping>& mappings) {
        double anon = 0;
        for (const Mapping& m : mappings)
            anon += is_file(m) ? 0 : m.rss;
        return anon;
    };
    const auto our_files = by_file(ours);
    const auto their_files = by_file(theirs);
    std::map<std::string, std::pair<double, double>> both; // name: ours, theirs
    for (const auto& [name, rss] : our_files)
        both[name].first = rss.first;
    for (const auto& [name, rss] : their_files)
        both[name].second = rss.first;
    std::vector<std::pair<std::string, std::pair<double, double>>> sorted(both.begin(), both.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second.first - a.second.second > b.second.first - b.second.second;
    });
    double files_over = 0;
    double rest = 0;
    int rest_count = 0;
    for (const auto& [name, rss] : sorted) {
        const double over = rss.first - rss.second;
        files_over += over;
        if (std::abs(over) >= at_least_mib) {
            std::printf(
                "    %+7.2f MiB (%6.2f against %6.2f)  %s\n", over, rss.first, rss.second, name.c_str());
        } else if (over != 0) {
            rest += over;
            ++rest_count;
        }
    }
    std::printf("    %+7.2f MiB in %d other files; all files %+.2f\n", rest, rest_count, files_over);
    std::printf("    %+7.2f MiB anonymous (%.2f against %.2f)\n", anonymous(ours) - anonymous(theirs),
        anonymous(ours), anonymous(theirs));
}

} // namespace kalv::bench
