/*
 * Describes the machine once per process from the platform's machine report and copies that
 * snapshot into each SystemInfo made with the public constructor. Machine builds the snapshot
 * through the private blank constructor; DescribeOS and ProcessorTypeOf turn uname's fields into
 * the engine's kind codes, names and processor numbers.
 */
#include "engine/core/SystemInfo.h"

#include <cstdlib>

#include "platform/system/System.h"

namespace KX2 {

namespace {

struct OSKind {
    const char* sysname;
    int32_t type;
    const char* name;
};

// A system not listed keeps OS_OTHER and its own sysname as its name.
const OSKind kOSKinds[] = {
    {"Linux", SystemInfo::OS_LINUX, "Linux"},
    {"FreeBSD", SystemInfo::OS_FREEBSD, "FreeBSD"},
};

}  // namespace

const SystemInfo& SystemInfo::Machine() {
    // Reading the machine opens a display connection; once per process is enough.
    static const SystemInfo info = [] {
        // The blank constructor is needed here: the public one calls Machine, so using it would
        // recurse into this initialiser.
        SystemInfo s{Blank{}};
        const kxsys::MachineInfo m = kxsys::GetMachineInfo();
        s.m_NumberOfProcessors = m.processorCount;
        s.m_ProcessorSpeed = m.processorMHz;
        s.m_ProcessorType = SystemInfo::ProcessorTypeOf(m.machine);
        s.m_BitsPerPixel = m.screenDepth;
        s.m_ScreenWidth = m.screenWidth;
        s.m_ScreenHeight = m.screenHeight;
        SystemInfo::DescribeOS(m.osName, m.osRelease, m.osVersion, s.m_OSType, s.m_OSName,
                               s.m_OSBuild);
        s.m_ComputerName = m.computerName;
        s.m_TotalMemory = m.totalMemory;
        return s;
    }();
    return info;
}

// Every instance is a copy of the cached snapshot; no system call happens after the first.
SystemInfo::SystemInfo() { *this = Machine(); }

void SystemInfo::DescribeOS(const std::string& sysname, const std::string& release,
                            const std::string& version, int32_t& type, std::string& name,
                            int32_t& build) {
    type = OS_OTHER;
    build = 0;
    if (sysname.empty()) {
        name = "Unknown";
        return;
    }
    name = sysname;
    // Sysnames in the table are distinct, so at most one kind matches, even without a break.
    for (const OSKind& kind : kOSKinds) {
        if (sysname != kind.sysname) continue;
        type = kind.type;
        name = kind.name;
    }
    // The release follows a space: sysname "Linux" with release "R" gives "Linux R".
    if (!release.empty()) name += " " + release;
    // The build: the number after "#" in the kernel's version text.
    const std::size_t hash = version.find('#');
    // atoi stops at the first non-digit, so a version such as "#42 SMP" gives 42; no digits after
    // the hash give 0.
    if (hash != std::string::npos) build = std::atoi(version.c_str() + hash + 1);
}

int32_t SystemInfo::ProcessorTypeOf(const std::string& machine) {
    if (machine == "x86_64" || machine == "amd64") return 8664;
    // Any four-byte name shaped "i?86", such as "i386" or "i686", gives 586; the second byte is
    // not checked.
    if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) return 586;
    return 0;
}

}  // namespace KX2
