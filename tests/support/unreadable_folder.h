#pragma once
// A folder that is there but cannot be read, also for a test run as root: its permissions taken
// away and, for root, the calling thread's capabilities that pass over permissions dropped while
// it lives (threads started meanwhile inherit that).

#include <QFile>
#include <QString>
#include <QTest>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kalv::test {

class UnreadableFolder {
public:
    explicit UnreadableFolder(const QString& folder)
        : folder_(QFile::encodeName(folder))
    {
#ifdef Q_OS_LINUX
        QCOMPARE(::chmod(folder_.constData(), 0), 0);
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
        dropped[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        dropped_ = syscall(SYS_capset, &header_, dropped) == 0;
#endif
    }
    ~UnreadableFolder()
    {
#ifdef Q_OS_LINUX
        if (dropped_)
            syscall(SYS_capset, &header_, saved_);
        ::chmod(folder_.constData(), 0755);
#endif
    }
    UnreadableFolder(const UnreadableFolder&) = delete;
    UnreadableFolder& operator=(const UnreadableFolder&) = delete;

private:
    QByteArray folder_;
#ifdef Q_OS_LINUX
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
#endif
};

} // namespace kalv::test
