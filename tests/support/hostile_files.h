#pragma once
// Files that fight back, for any test to plant where a regular file is expected: a named pipe
// that would block its reader for good, and a link to a file that claims 0 bytes and reads without
// end. Each comes with a guard that turns the hang or the runaway memory into a failure.

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kalv::test {

inline constexpr const char* endless_file = "/proc/self/pagemap";

// A named pipe at `path`. Past the deadline a writer connects and leaves again and again, which
// releases any reader blocked in opening or reading it; `released()` then says a reader was stuck.
class GuardedPipe {
public:
    explicit GuardedPipe(const QString& path, std::chrono::milliseconds deadline = std::chrono::seconds(3))
        : path_(QFile::encodeName(path).toStdString())
    {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        thread_ = std::thread([this, deadline] { release_after(deadline); });
    }
    GuardedPipe(const GuardedPipe&) = delete;
    GuardedPipe& operator=(const GuardedPipe&) = delete;
    ~GuardedPipe()
    {
        stop_ = true;
        thread_.join();
    }
    bool made() const { return made_; }
    bool released() const { return released_; }

private:
    void release_after(std::chrono::milliseconds deadline)
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < until)
                continue;
            // Opening for writing without blocking succeeds only while someone has it open to read.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released_ = true;
                ::close(fd);
            }
        }
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// Ends the test process with a message once its resident memory passes `limit_mib`, so that a
// reader running away on an endless file fails the test instead of taking the machine's memory.
class MemoryGuard {
public:
    explicit MemoryGuard(long limit_mib)
        : thread_([this, limit_mib] { watch(limit_mib); })
    {
    }
    MemoryGuard(const MemoryGuard&) = delete;
    MemoryGuard& operator=(const MemoryGuard&) = delete;
    ~MemoryGuard()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void watch(long limit_mib)
    {
        const long page = sysconf(_SC_PAGESIZE);
        while (!stop_) {
            long size = 0;
            long resident = 0;
            std::ifstream("/proc/self/statm") >> size >> resident;
            if (resident * page / (1024 * 1024) > limit_mib) {
                std::fprintf(stderr, "FAIL: resident memory over %ld MiB\n", limit_mib);
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kalv::test
