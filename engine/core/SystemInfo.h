#pragma once

#include <cstdint>
#include <string>

namespace KX2 {

// The machine, described once per process and copied into each instance, so
// making one is cheap after the first.
class SystemInfo {
public:
    // Operating-system kinds beyond the Windows ones (0 to 14).
    enum : int32_t { OS_OTHER = 14, OS_LINUX = 15, OS_FREEBSD = 16 };

    // No Direct3D probe exists here; the engine draws through its Direct3D 9
    // layer, so the code is always that of DirectX 9.
    static constexpr int32_t DIRECTX_VERSION = 0x900;

    SystemInfo();

    std::string m_ComputerName;
    int32_t m_OSType = OS_OTHER;
    std::string m_OSName;
    int32_t m_OSBuild = 0;
    std::string m_Text1;  // always empty
    int32_t m_ProcessorType = 0;
    int32_t m_ProcessorSpeed = 0;  // MHz, as the system reports it
    int32_t m_NumberOfProcessors = 0;
    uint32_t m_ProcessorCaps = 0;  // always 0
    int32_t m_DirectXVersion = DIRECTX_VERSION;
    int32_t m_BitsPerPixel = 0;
    int32_t m_Reserved = 0;  // always 0
    int32_t m_ScreenWidth = 0;
    int32_t m_ScreenHeight = 0;
    std::string m_Text2;  // always empty
    uint64_t m_TotalMemory = 0;  // bytes

    // The kind and name of an operating system from uname's fields.
    static void DescribeOS(const std::string& sysname, const std::string& release,
                           const std::string& version, int32_t& type, std::string& name,
                           int32_t& build);
    // Windows' processor-type number for uname's machine field; 0 when unknown.
    static int32_t ProcessorTypeOf(const std::string& machine);

private:
    struct Blank {};
    explicit SystemInfo(Blank) {}
    static const SystemInfo& Machine();
};

}  // namespace KX2
