#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace KX2Test {

// While alive, this thread opens files as an ordinary user would, so that
// permission bits stop it. As root, its file-system user and group become
// "nobody" (setfsuid, which also drops root's right to read and search past
// the bits); as any other user nothing needs to change. Files the test means
// to be readable are given to that user first (GiveTo). Header-only, so the
// platform layers' tests can use it too.
class OrdinaryUser {
public:
    static constexpr unsigned kNobody = 65534;

    OrdinaryUser() {
        if (::geteuid() != 0) return;
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
        m_Changed = true;
        // An id that is not valid changes nothing and gives the current one.
        if (::setfsuid(static_cast<uid_t>(-1)) != static_cast<int>(kNobody))
            m_SkipReason = "running as root without the right to change the file-system user";
    }
    ~OrdinaryUser() {
        if (!m_Changed) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    // Empty when permission bits apply now; else why they do not.
    const std::string& SkipReason() const { return m_SkipReason; }

    // As root: makes the tree at `path` nobody's, as the user's own files
    // are. Call it before an OrdinaryUser exists.
    static void GiveTo(const std::string& path) {
        if (::geteuid() != 0) return;
        std::error_code error;
        ::lchown(path.c_str(), kNobody, kNobody);
        if (!std::filesystem::is_directory(path, error)) return;
        for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end;
             it.increment(error))
            ::lchown(it->path().c_str(), kNobody, kNobody);
    }

private:
    bool m_Changed = false;
    std::string m_SkipReason;
};

}  // namespace KX2Test
