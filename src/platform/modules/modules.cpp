#include "modules.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kalv::platform {

namespace {

Q_LOGGING_CATEGORY(module_log, "kalv.modules", QtWarningMsg)

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Once copied, the program's own pages of the module's bytes leave this process's memory (the
// program's file still holds them): read once, they stayed resident beside the loaded copy.
void let_go_of(const char* begin, const char* end)
{
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = uintptr_t(end) & ~(page - 1);
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace

// The module's bytes in a sealed file of this process's own, which no other process can change
// under the mapping, loaded by its descriptor: no search path is asked for it. Its libraries are
// found by the system's usual search.
void* load_module_entry(const char* what, const char* begin, const char* end, const char* entry)
{
    const int fd = memfd_create(what, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        qCWarning(module_log, "%s: %s", what, strerror(errno));
        return nullptr;
    }
    const bool sealed = write_all(fd, begin, size_t(end - begin))
        && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    let_go_of(begin, end);
    void* module = nullptr;
    if (sealed)
        module = dlopen(
            QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (module == nullptr) {
        qCWarning(module_log, "%s: %s", what, sealed ? dlerror() : strerror(errno));
        return nullptr;
    }
    void* found = dlsym(module, entry);
    if (found == nullptr)
        qCWarning(module_log, "%s: no entry %s", what, entry);
    return found;
}

} // namespace kalv::platform
