#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/WeakPtr.h"
#include "engine/framework/iInputListener.h"

namespace KX2 {

class CheatManager;
class DebugMenu;
class Dialog;
class InputHandler;
class SceneManager;
class Sound;

// One registered cheat: its text, the handler it runs and where it is valid.
class CheatInfo : public BaseObject {
public:
    // The place is the current scene or a dialog of it, and may be null; the
    // typed text holds the extra characters, or the cheat text when it asks
    // for none. True when the cheat took effect.
    typedef bool (*Handler)(Dialog* place, int32_t parameter, std::string& typedText);

    CheatInfo(Handler handler, const std::string& name, const std::string& cheat, int32_t parameter,
              int32_t extraCharacters, Dialog* scene, CheatManager* manager);

    // Runs the handler when the cheat is valid where the game is; cheat mode
    // ends either way.
    void Activate(CheatManager& manager);
    bool IsBound() const { return m_Bound; }
    // Null for an unbound cheat, and for one whose place has gone.
    Dialog* GetBinding() const;

    Handler m_Handler;
    std::string m_Name;
    std::string m_Cheat;
    int32_t m_Parameter;
    // 0: none; N > 0: exactly N after the text; negative: any, ended by Return.
    int32_t m_ExtraCharacters;
    CheatManager* m_Manager;

private:
    // Weak: a scene that goes away leaves its cheats invalid, never dangling.
    WeakPtr<Dialog> m_Scene;
    bool m_Bound;
};

// Typed cheat codes: Ctrl+F8 switches cheat mode on, the typed text is matched
// against the registered cheats wherever it ends, and a match runs the cheat.
// Every cheat also gets an entry in the debug menu's cheat sub-menu.
class CheatManager : public BaseObject, public iInputListener {
public:
    static constexpr int32_t kMessageTime = 3000;
    static constexpr int32_t kPromptTime = 1000000;

    CheatManager(const boost::shared_ptr<InputHandler>& inputHandler,
                 const boost::shared_ptr<SceneManager>& sceneManager);
    ~CheatManager() override;

    virtual void SetDebugMenu(DebugMenu* debugMenu);
    void AddCheat(const std::string& name, std::string cheat, CheatInfo::Handler handler, int parameter,
                  Dialog* scene = nullptr, int extraCharacters = 0);
    bool OnKeyDown(const KeyboardMessageData& data) override;

    // Debug-menu handlers.
    static int ToggleCheatMode(BaseObject* target, BaseObject* item);
    static int OnCheatItem(BaseObject* target, BaseObject* item);

    bool MatchTypedText();
    void ProcessTypedText();
    void ProcessExtraCharacters();
    void ShowExtraCharactersPrompt();
    // Says it in the debug menu's message box; nothing without a menu.
    void ShowMessage(const std::string& text, int32_t ms) const;
    // Plays the sound once while "playsound" is on; nothing without one.
    void PlaySound(const boost::shared_ptr<Sound>& sound) const;

    void SetPlaySound(bool playSound) { m_PlaySound = playSound; }
    bool GetPlaySound() const { return m_PlaySound; }
    // What a cheat that took effect, or one typed where it is not valid,
    // plays while "playsound" is on; the game chooses them, either may be
    // empty.
    void SetSounds(const boost::shared_ptr<Sound>& success, const boost::shared_ptr<Sound>& fail);
    int32_t GetCheatState() const { return m_CheatState; }
    const std::string& GetTypedText() const { return m_TypedText; }
    boost::shared_ptr<CheatInfo> FindCheat(const std::string& cheat) const;
    boost::shared_ptr<SceneManager> GetSceneManager() const { return m_SceneManager.lock(); }

private:
    friend class CheatInfo;

    // Only to leave its global list again, whichever application is current.
    boost::weak_ptr<InputHandler> m_InputHandler;
    boost::weak_ptr<SceneManager> m_SceneManager;
    std::unordered_map<std::string, boost::shared_ptr<CheatInfo>> m_Cheats;
    std::string m_TypedText;
    bool m_PlaySound = false;
    boost::shared_ptr<Sound> m_SuccessSound;
    boost::shared_ptr<Sound> m_FailSound;
    // 0 off, 1 typing a cheat text, 2 typing the pending cheat's extras.
    int32_t m_CheatState = 0;
    boost::shared_ptr<CheatInfo> m_PendingCheat;
    DebugMenu* m_DebugMenu = nullptr;
};

}  // namespace KX2
