#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace KX2Test {

// A folder whose disk can be made full. Where the test may mount (as root),
// a tmpfs of a few pages goes over the folder, in a mount namespace of this
// thread's own, and Fill takes its room: writes fail with "No space left on
// device". Elsewhere the whole process gets a file-size limit of 0 while
// full, so writes to any file fail with "File too large". Files made after
// construction and before Fill are on the small disk. Header-only, so the
// platform layers' tests can use it too.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : m_Folder(folder) {
        m_Mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    }
    ~SmallDisk() {
        Free();
        if (m_Mounted) ::umount2(m_Folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool IsTmpfs() const { return m_Mounted; }
    // What the system says of a write that does not fit.
    std::string Reason() const { return std::strerror(m_Mounted ? ENOSPC : EFBIG); }

    void Fill() {
        if (m_Full) return;
        m_Full = true;
        if (m_Mounted) {
            const int fd = ::open(FillerPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            static const char block[4096] = {};
            while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
            }
            if (fd >= 0) ::close(fd);
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &m_Limit);
        m_Handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = m_Limit;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    void Free() {
        if (!m_Full) return;
        m_Full = false;
        if (m_Mounted) {
            ::unlink(FillerPath().c_str());
            return;
        }
        ::setrlimit(RLIMIT_FSIZE, &m_Limit);
        std::signal(SIGXFSZ, m_Handler);
    }

private:
    std::string FillerPath() const { return m_Folder + "/.filler"; }

    std::string m_Folder;
    bool m_Mounted = false;
    bool m_Full = false;
    rlimit m_Limit{};
    void (*m_Handler)(int) = SIG_DFL;
};

}  // namespace KX2Test
