#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/UTF8String.h"
#include "engine/framework/iMessageListener.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

class LuaState;

// The user's preferences: one Lua table that scripts read and change as
// kxr.settings, kept under the game's settings key in the registry. Its entry
// "shutdowncorrect" stays false in the registry while a run is going, so a
// run that did not end properly makes the next one start windowed.
class GameSettings : public iMessageListener {
public:
    explicit GameSettings(const boost::shared_ptr<LuaState>& lua);
    ~GameSettings() override;
    GameSettings(const GameSettings&) = delete;
    GameSettings& operator=(const GameSettings&) = delete;

    // Sets the key to true; `stored` says whether the registry keeps it.
    void AddBoolean(const std::string& key, bool stored);
    void AddNumber(const std::string& key, double number);
    // Strings are never stored.
    void AddString(const std::string& key, const char* text);
    void AddString(const std::string& key, const UTF8String& text);

    void Load();
    void Save();
    // Follows the game window's full-screen changes and saves them.
    void OnMessage(const Message& message) override;

    void SetFullscreen(bool fullscreen);
    void SetShutdownCorrect(bool shutdownCorrect);
    bool GetShutdownCorrect() const;
    bool GetFullscreen() const;
    bool GetCustomCursors() const;
    float GetSoundVolume() const;
    float GetMusicVolume() const;

    // The table published to scripts.
    const LuaVar& GetSettingsTable() const { return m_Settings; }

private:
    void SetVolatile(const std::string& key, bool isVolatile);
    LuaVar Get(const std::string& key) const;

    LuaVar m_Settings;
};

}  // namespace KX2
