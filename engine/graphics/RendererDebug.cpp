/*
 * Adds the renderer's page to the debug menu and runs its commands; each entry arrives as a
 * command name that RunDebugCommand flips or acts on, reporting the new state through ShowStatus.
 * The frame statistics grow while slices are drawn and through CountDrawCall. GetStatisticsLines
 * lists them, LogStatistics sends those lines to the debug menu when render statistics are shown,
 * and ResetFrameStatistics sets them to zero.
 */
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/DebugMenu.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Renderer.h"

namespace KX2 {

namespace {

// Separator line between the groups of statistics.
const char* const kRule = "=============================";
constexpr int32_t kStatusTime = 2000;

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Bytes to megabytes with a divisor of 1048576: 3145728 bytes give the value 3.
std::string Megabytes(uint32_t bytes) { return FloatToString(bytes / 1048576.0, 4, false) + " MB"; }

// Shows the signed counter reinterpreted as unsigned.
std::string Unsigned(int32_t value) { return UIntToString(static_cast<uint32_t>(value)); }

}  // namespace

// A null menu is stored as well, which sends later status text to the log; no items are added
// then.
void Renderer::SetDebugMenu(DebugMenu* debugMenu) {
    m_DebugMenu = debugMenu;
    if (debugMenu == nullptr) return;
    DebugMenuItem* page =
        debugMenu->AddNewItem(debugMenu, "RENDER", "[R] Renderer >", nullptr, nullptr, 8, KeyStroke('r'));
    // The captures sort first; the switches keep their order. Choosing an
    // entry reaches the renderer as a message.
    const DebugMenuEntry entries[] = {
        {"VSYNC", "[V] Toggle v-sync", 'v'},
        {"MAXALPHA", "[X] Toggle Using Max Alpha", 'x'},
        {"POWER2TEXTURES", "[P] Toggle power of 2 textures", 'p'},
        {"OUTOFMEMORY", "[O] Simulate out of memory", 'o'},
        {"SCREENSHOT", "[S] Save screen shot", 's', 11},
        {"MOVIE", "[M] Multiple screen shots", 'm', 10},
        {"WALLPAPER", "[W] Screen shot as wallpaper", 'w', 9},
        {"PLACEHOLDER", "[H] Toggle placeholder art effect", 'h'},
        {"ZBUFFER", "[Z] Toggle using a z-buffer", 'z'},
        {"SKIPPRESENT", "[E] Skip 'Present' (no HW draw)", 'e'},
        {"SKIPDRAW", "[K] Skip 'Draw' (no SW draw)", 'k'},
        {"ONEBLEND", "[B] Use only one blend mode", 'b'},
        {"ONETEXTURE", "[T] Use only one texture", 't'},
        {"RENDERSTATS", "[C] Display render statistics", 'c'},
        {"BUFFERSLICES", "[U] Buffer drawing calls", 'u'},
        {"REINITIALIZE", "[R] Reinitialize renderer (Reset device)", 'r'},
        {"FLIP", "[F] Flip backbuffers (Present)", 'f'},
    };
    debugMenu->AddNewItems(page, this, nullptr, entries);
}

bool Renderer::RunDebugCommand(const std::string& command) {
    // Toggles: the switch, and the text that names its new value.
    struct Toggle {
        const char* command;
        bool Renderer::*member;
        const char* text;
    };
    // Each command names a bool member through a member pointer; the first matching command flips
    // it and reports the new value.
    static const Toggle kToggles[] = {
        {"MAXALPHA", &Renderer::m_SeparateAlphaBlending, "Separate Alpha Blending is Now: "},
        {"POWER2TEXTURES", &Renderer::m_Power2Textures, "Power-of-tow Textures is Now: "},
        {"OUTOFMEMORY", &Renderer::m_SimulateOutOfMemory, "Out of Memory Simulation is Now: "},
        {"SKIPPRESENT", &Renderer::m_PresentEnabled, "Present() is now: "},
        {"SKIPDRAW", &Renderer::m_DrawEnabled, "Drawing is now: "},
        {"RENDERSTATS", &Renderer::m_ShowRenderStats, "Render statistics are now: "},
        {"BUFFERSLICES", &Renderer::m_BufferSlices, "Buffering draw calls now: "},
    };
    for (const Toggle& toggle : kToggles) {
        if (command != toggle.command) continue;
        this->*toggle.member = !(this->*toggle.member);
        ShowStatus(toggle.text + OnOff(this->*toggle.member));
        return true;
    }
    if (command == "VSYNC") {
        m_VSync = !m_VSync;
        // Reinitialize runs after the flip, so it sees the new v-sync value.
        Reinitialize();
        ShowStatus("V-Sync is Now: " + OnOff(m_VSync));
    } else if (command == "SCREENSHOT" || command == "WALLPAPER") {
        // Mode 1 is a single shot; a wallpaper shot is a single shot with the wallpaper flag set,
        // and that flag is not cleared here.
        m_ScreenshotMode = 1;
        m_ScreenshotPath.clear();
        if (command == "WALLPAPER") m_ScreenshotAsWallpaper = true;
    } else if (command == "MOVIE") {
        // MOVIE toggles: pressing it while recording (mode 2) stops; otherwise recording starts at
        // frame 1.
        if (m_ScreenshotMode == 2) {
            m_ScreenshotMode = 0;
            ShowStatus("Recording stopped");
        } else {
            m_ScreenshotMode = 2;
            m_ScreenshotPath.clear();
            m_MovieFrame = 1;
        }
    } else if (command == "PLACEHOLDER") {
        // Still a known command without main graphics, so it returns true.
        if (!m_MainGraphics) return true;
        const bool on = !m_MainGraphics->IsPlaceholderEffect();
        m_MainGraphics->SetPlaceholderEffect(on);
        ShowStatus(std::string("Placeholder art effect is now ") + (on ? "ON" : "OFF"));
    } else if (command == "ZBUFFER") {
        m_UseZBuffer = !m_UseZBuffer;
        ShowStatus("Z-Buffer is Now: " + OnOff(m_UseZBuffer));
        // Reset follows the toggle, so it sees the new z-buffer setting.
        Reset();
    } else if (command == "ONEBLEND") {
        m_UseOneBlendMode = !m_UseOneBlendMode;
        ShowStatus(std::string("New using ") + (m_UseOneBlendMode ? "one" : "multiple") + " blend mode(s)");
    } else if (command == "ONETEXTURE") {
        m_UseOneTexture = !m_UseOneTexture;
        ShowStatus(std::string("New using ") + (m_UseOneTexture ? "one" : "multiple") + " blend texture(s)");
    } else if (command == "REINITIALIZE") {
        Reset();
        ShowStatus("Device reset");
    } else if (command == "FLIP") {
        Flip();
        ShowStatus("Flipped");
    } else {
        // Only names matched above count as handled.
        return false;
    }
    return true;
}

// Shown in the menu for kStatusTime, or written as an info log line when there is no menu.
void Renderer::ShowStatus(const std::string& text) {
    if (m_DebugMenu != nullptr) {
        m_DebugMenu->ShowMessage(text, kStatusTime);
    } else {
        KX2_LOG_STRING(LOG_INFO, text);
    }
}

void Renderer::AddDebugLine(const std::string& line) {
    if (m_DebugMenu != nullptr) m_DebugMenu->AddDebugLine(line);
}

void Renderer::LogStatistics() {
    // Lines are added only with render statistics on and a menu present.
    if (!m_ShowRenderStats || m_DebugMenu == nullptr) return;
    for (const std::string& line : GetStatisticsLines()) AddDebugLine(line);
}

std::vector<std::string> Renderer::GetStatisticsLines() const {
    return {
        kRule,
        "Vertices: " + Unsigned(m_StatVertices),
        "Polygons: " + Unsigned(m_StatPolygons),
        "Lines: " + Unsigned(m_StatLines),
        kRule,
        "Max Buffered Slices: " + Unsigned(m_StatMaxBufferedSlices),
        "Max Buffered Vertices: " + Unsigned(m_StatMaxBufferedVertices),
        "Buffered Slices Count: " + Unsigned(m_StatBufferedSlices),
        "Unbuffered Slices Count: " + Unsigned(m_StatUnbufferedSlices),
        kRule,
        "DefaultPool Memory Usage: " + Megabytes(m_VideoMemoryUsage),
        "Max DefaultPool Memory Usage: " + Megabytes(m_MaxVideoMemoryUsage),
        kRule,
    };
}

void Renderer::ResetFrameStatistics() {
    m_StatVertices = 0;
    m_StatPolygons = 0;
    m_StatLines = 0;
    m_StatMaxBufferedSlices = 0;
    m_StatMaxBufferedVertices = 0;
    m_StatBufferedSlices = 0;
    m_StatUnbufferedSlices = 0;
}

// A call with one slice or none counts as unbuffered; more slices raise the buffered count and the
// peaks. Example: calls of 3 slices/90 vertices and then 5 slices/60 vertices leave max slices 5,
// max vertices 90 and a buffered count of 2.
void Renderer::CountDrawCall(uint32_t slices, uint32_t vertices) {
    if (slices <= 1) {
        ++m_StatUnbufferedSlices;
        return;
    }
    m_StatMaxBufferedSlices = std::max(m_StatMaxBufferedSlices, static_cast<int32_t>(slices));
    m_StatMaxBufferedVertices = std::max(m_StatMaxBufferedVertices, static_cast<int32_t>(vertices));
    ++m_StatBufferedSlices;
}

}  // namespace KX2
