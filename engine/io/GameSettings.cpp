/*
 * Builds the settings table with its defaults and moves it to and from the registry under a key
 * made from the application's game ID. Each setting gets a flag in the "volatile" sub-table
 * through SetVolatile, so the constructor creates that sub-table before any Add call. Load reads
 * the registry and then uses "shutdowncorrect" to tell whether the last run ended properly. Save
 * writes the table back, and OnMessage saves after each full-screen change.
 */
#include "engine/io/GameSettings.h"

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/io/Registry.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"

namespace KX2 {

namespace {

const char* const kVolatile = "volatile";
const char* const kFullscreen = "fullscreen";
const char* const kCustomCursors = "customcursors";
const char* const kSoundVolume = "soundvolume";
const char* const kMusicVolume = "musicvolume";
const char* const kShutdownCorrect = "shutdowncorrect";

std::string SettingsKey() {
    const Application* application = Application::Instance();
    // The key is recomputed on each call, so it follows whatever application instance exists at
    // that moment.
    return GetRegistryRoot(application != nullptr ? application->GetGameID() : std::string());
}

}  // namespace

GameSettings::GameSettings(const boost::shared_ptr<LuaState>& lua) : m_Settings(lua->CreateTable()) {
    // The sub-table must exist before SetVolatile indexes into it; "volatile" is then flagged
    // itself, so it is not kept as a setting.
    m_Settings[kVolatile].AssignNewTable();
    SetVolatile(kVolatile, true);
    // AddBoolean always sets true, and its second argument only says whether the registry keeps
    // the key: "showmoregames" starts true and is not kept.
    AddBoolean(kFullscreen, true);
    AddBoolean("usehints", true);
    AddBoolean(kCustomCursors, true);
    AddNumber(kSoundVolume, 1.0);
    AddNumber(kMusicVolume, 1.0);
    AddBoolean("onlinescores", true);
    AddBoolean("showmoregames", false);
    AddString("moregamesurl", "");
    AddBoolean(kShutdownCorrect, true);
}

GameSettings::~GameSettings() = default;

void GameSettings::SetVolatile(const std::string& key, bool isVolatile) {
    m_Settings[kVolatile][key] = isVolatile;
}

LuaVar GameSettings::Get(const std::string& key) const { return m_Settings[key]; }

void GameSettings::AddBoolean(const std::string& key, bool stored) {
    m_Settings[key] = true;
    SetVolatile(key, !stored);
}

void GameSettings::AddNumber(const std::string& key, double number) {
    lua_State* state = m_Settings.GetState();
    // Without a Lua state the key is neither added nor flagged.
    if (state == nullptr) return;
    lua_pushnumber(state, number);
    // The number is assigned from the top of the Lua stack, where lua_pushnumber has just put it.
    m_Settings[key].AssignFromStack();
    SetVolatile(key, false);
}

void GameSettings::AddString(const std::string& key, const char* text) {
    // A null pointer becomes an empty string.
    m_Settings[key] = text != nullptr ? text : "";
    SetVolatile(key, true);
}

void GameSettings::AddString(const std::string& key, const UTF8String& text) { AddString(key, text.c_str()); }

void GameSettings::Load() {
    ReadFromRegistry(m_Settings, SettingsKey());
    // This check runs after the registry read, so it sees the value the last run left.
    if (GetShutdownCorrect()) {
        // Stays false in the registry until this run ends properly.
        SetShutdownCorrect(false);
        Save();
    } else {
        // Say what the user sees: a window where full screen was asked for,
        // except in a screen saver, whose host makes the window itself.
        const char* const shown = Platform::IsScreenSaverMode()
                                      ? "the screen saver's window is full screen (or the preview's) all the same"
                                      : "starting windowed";
        KX2_LOG(LOG_WARNING,
                "The last run did not end cleanly (\"shutdowncorrect\" is false under %s in %s): "
                "%s, and \"fullscreen\" is stored as false until it is set again",
                SettingsKey().c_str(), kxreg::GetHiveFile(kxreg::HKEY_CURRENT_USER).c_str(), shown);
        // Only the in-memory value changes here; it reaches the registry at the next Save.
        SetFullscreen(false);
    }
}

void GameSettings::Save() { WriteToRegistry(SettingsKey(), m_Settings); }

void GameSettings::OnMessage(const Message& message) {
    if (message.m_Id != MSG_FULLSCREEN_CHANGED) return;
    // A fullscreen message without bool data is ignored and nothing is saved.
    boost::shared_ptr<TemplateMessageData<bool>> data = message.GetData<TemplateMessageData<bool>>();
    if (!data) return;
    SetFullscreen(data->m_Value);
    Save();
}

void GameSettings::SetFullscreen(bool fullscreen) { m_Settings[kFullscreen] = fullscreen; }

void GameSettings::SetShutdownCorrect(bool shutdownCorrect) { m_Settings[kShutdownCorrect] = shutdownCorrect; }

// Each getter converts the current Lua value through Get on every call.
bool GameSettings::GetShutdownCorrect() const { return Get(kShutdownCorrect).ConvertToBool(); }

bool GameSettings::GetFullscreen() const { return Get(kFullscreen).ConvertToBool(); }

bool GameSettings::GetCustomCursors() const { return Get(kCustomCursors).ConvertToBool(); }

// Volumes are narrowed from Lua's double to float.
float GameSettings::GetSoundVolume() const { return static_cast<float>(Get(kSoundVolume).ConvertToNumber()); }

float GameSettings::GetMusicVolume() const { return static_cast<float>(Get(kMusicVolume).ConvertToNumber()); }

}  // namespace KX2
