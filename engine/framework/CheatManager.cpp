/*
 * Lets a player type registered cheat codes and runs their handlers. AddCheat lowercases each
 * cheat text, keys it in m_Cheats and mirrors it in the debug menu's "CHEATMAN" sub-menu.
 * OnKeyDown, fed as a global input listener, appends typed text and moves m_CheatState from 0
 * (off) to 1 (matching the text) and to 2 (collecting extra characters for m_PendingCheat). A full
 * match goes to CheatInfo::Activate, which checks the cheat's place against the current scene or
 * one of its dialogs, calls the handler and always ends cheat mode. Choosing a cheat's menu entry
 * replays its text through MatchTypedText.
 */
#include "engine/framework/CheatManager.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/Platform.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/Message.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/sound/Sound.h"

namespace KX2 {

namespace {

// Byte by byte: cheats are typed on the keyboard, and only A to Z change.
void LowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The menu label of a cheat: "[S] Name [2]" for the parameter 's' and two
// extra characters.
std::string CheatLabel(const std::string& name, uint32_t key, int32_t extraCharacters) {
    std::string label = name;
    // Only digits and uppercase letters make a visible shortcut, which is why AddCheat uppercases
    // a to z first; a parameter of 5 (not '5') gets no prefix.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        label = "[" + std::string(1, static_cast<char>(key)) + "] " + name;
    }
    if (extraCharacters > 0) label += " [" + std::to_string(extraCharacters) + "]";
    // A negative count means open-ended extras ended by Return.
    if (extraCharacters < 0) label += " [*]";
    return label;
}

}  // namespace

CheatInfo::CheatInfo(Handler handler, const std::string& name, const std::string& cheat, int32_t parameter,
                     int32_t extraCharacters, Dialog* scene, CheatManager* manager)
    : m_Handler(handler),
      m_Name(name),
      m_Cheat(cheat),
      m_Parameter(parameter),
      m_ExtraCharacters(extraCharacters),
      m_Manager(manager),
      m_Scene(scene),
      m_Bound(scene != nullptr) {}

Dialog* CheatInfo::GetBinding() const { return m_Scene.Lock().get(); }

void CheatInfo::Activate(CheatManager& manager) {
    const boost::shared_ptr<SceneManager> sceneManager = manager.GetSceneManager();
    // Without a scene manager the place is null, so only unbound cheats can succeed.
    Dialog* place = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    Dialog* binding = GetBinding();
    // Only a dialog binding needs the dialog check; a scene binding is compared with the current
    // scene directly.
    if (binding != nullptr && dynamic_cast<Scene*>(binding) == nullptr) {
        // A dialog counts only while its scene is current and it takes input.
        if (auto* scene = dynamic_cast<Scene*>(place)) {
            const auto& dialogs = scene->GetDialogs();
            const bool ofScene = std::any_of(dialogs.begin(), dialogs.end(),
                                             [binding](const SmartPtr<Dialog>& d) { return d.get() == binding; });
            if (ofScene && binding->IsSelfInputActive()) place = binding;
        }
    }
    // Fails when the cheat was bound but its place is gone, or when its place differs from the
    // current scene or the active dialog chosen above.
    if (m_Bound && (binding == nullptr || binding != place)) {
        manager.ShowMessage("Cheat " + Quoted(m_Name) + " not valid here.", CheatManager::kMessageTime);
        manager.PlaySound(manager.m_FailSound);
    } else {
        manager.ShowMessage("Cheat " + Quoted(m_Name) + " activated with " + Quoted(manager.m_TypedText) +
                                " as extra parameter.",
                            CheatManager::kMessageTime);
        // The success sound plays only when the handler returns true; a null handler still gets
        // the activation message.
        if (m_Handler != nullptr && m_Handler(place, m_Parameter, manager.m_TypedText)) {
            manager.PlaySound(manager.m_SuccessSound);
        }
    }
    // Runs on both paths, so every activation, valid or not, leaves cheat mode off; callers
    // holding m_PendingCheat reset it themselves.
    manager.m_TypedText.clear();
    manager.m_CheatState = 0;
}

CheatManager::CheatManager(const boost::shared_ptr<InputHandler>& inputHandler,
                           const boost::shared_ptr<SceneManager>& sceneManager)
    : m_InputHandler(inputHandler), m_SceneManager(sceneManager) {
    KX2_ASSERT(inputHandler, "An InputHandler Instance is needed to add myself to.");
    if (inputHandler) inputHandler->AddGlobalListener(this);
}

CheatManager::~CheatManager() {
    // Nothing to remove when the input handler was destroyed first.
    if (const boost::shared_ptr<InputHandler> inputHandler = m_InputHandler.lock()) {
        inputHandler->RemoveGlobalListener(this);
    }
}

void CheatManager::SetDebugMenu(DebugMenu* debugMenu) {
    m_DebugMenu = debugMenu;
    if (debugMenu == nullptr) return;
    // Cheats added before this call get no menu entry, since AddCheat only adds entries while a
    // menu is set.
    DebugMenuItem* cheats = debugMenu->AddNewItem(debugMenu, "CHEATMAN", "[C] Cheats >", nullptr, nullptr, -100,
                                                  KeyStroke('c'));
    debugMenu->AddNewItem(cheats, "CHEATMODE", "[C] Toggle Cheat Mode", this, &CheatManager::ToggleCheatMode, 6,
                          KeyStroke('c'));
}

void CheatManager::AddCheat(const std::string& name, std::string newCheat, CheatInfo::Handler handler,
                            int parameter, Dialog* scene, int extraCharacters) {
    KX2_ASSERT(!newCheat.empty(), "Cannot add a zero-length cheat.");
    // Typed text is lowercased before matching as well, so 'GOD' and 'god' are the same cheat.
    LowerAscii(newCheat);
    for (const auto& entry : m_Cheats) {
        const CheatInfo& registered = *entry.second;
        // Cheats of different places never meet.
        if (registered.IsBound() && scene != nullptr && registered.GetBinding() != scene) continue;
        const std::string& mapCheat = entry.first;
        // The asserts require that no two cheats compared here have equal text and that neither
        // contains the other anywhere, since find searches the whole string. Because
        // MatchTypedText acts on the first exact match, a longer cheat that starts with a shorter
        // one could never be typed.
        KX2_ASSERT(mapCheat.compare(newCheat) != 0,
                   "This cheat is the same as a previously added cheat.\nThat's illegal: 'enable' vs 'enable'");
        if (mapCheat.size() > newCheat.size()) {
            KX2_ASSERT(mapCheat.find(newCheat) == std::string::npos,
                       "This cheat consists of a previous cheat's start characters.\n"
                       "That's illegal: 'enable' vs 'enableit'");
        } else {
            KX2_ASSERT(newCheat.find(mapCheat) == std::string::npos,
                       "A previous cheat consists of this cheat's start characters.\n"
                       "That's illegal: 'enableit' vs 'enable'");
        }
    }
    const boost::shared_ptr<CheatInfo> info(
        new CheatInfo(handler, name, newCheat, parameter, extraCharacters, scene, this));
    // The map holds one cheat per text, so an equal text overwrites the earlier entry; replaced
    // records that for the menu below.
    const bool replaced = m_Cheats.count(newCheat) != 0;
    m_Cheats[newCheat] = info;

    if (m_DebugMenu == nullptr) return;
    DebugMenuItem* cheats = m_DebugMenu->FindItem("CHEATMAN");
    if (cheats == nullptr) return;
    // The replaced cheat's entry would only report its vanished target.
    if (replaced) cheats->RemoveItem(newCheat);
    // A negative parameter wraps to a large value, e.g. -1 to 4294967295, and gets no label
    // prefix.
    uint32_t key = static_cast<uint32_t>(parameter);
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    // The entry's target is the CheatInfo itself, which OnCheatItem casts back; m_Cheats owns it.
    m_DebugMenu->AddNewItem(cheats, newCheat, CheatLabel(name, key, extraCharacters), info.get(),
                            &CheatManager::OnCheatItem, -1, KeyStroke(key));
}

boost::shared_ptr<CheatInfo> CheatManager::FindCheat(const std::string& cheat) const {
    // Exact lookup on the stored lowercase text, so a mixed-case text finds nothing and gives an
    // empty pointer.
    const auto found = m_Cheats.find(cheat);
    return found == m_Cheats.end() ? boost::shared_ptr<CheatInfo>() : found->second;
}

void CheatManager::ShowMessage(const std::string& text, int32_t ms) const {
    if (m_DebugMenu != nullptr) m_DebugMenu->ShowMessage(text, ms);
}

void CheatManager::SetSounds(const boost::shared_ptr<Sound>& success, const boost::shared_ptr<Sound>& fail) {
    m_SuccessSound = success;
    m_FailSound = fail;
}

void CheatManager::PlaySound(const boost::shared_ptr<Sound>& sound) const {
    if (m_PlaySound && sound) sound->PlaySample(1.0f, 0.0f, 1.0f, false);
}

bool CheatManager::OnKeyDown(const KeyboardMessageData& data) {
    const int32_t key = data.m_KeyStroke.GetKeyCode();
    // Ctrl+F8 toggles in any state and returns false, leaving the key unclaimed.
    if (key == Platform::KEY_F8 && Platform::IsKeyDown(Platform::KEY_CTRL)) {
        ToggleCheatMode(this, nullptr);
        return false;
    }
    if (m_CheatState == 0) return false;
    // Return finishes only open-ended extras; a fixed count finishes by itself in
    // ProcessExtraCharacters, so Return there cancels.
    if (key == Platform::KEY_RETURN && m_CheatState == 2 && m_PendingCheat && m_PendingCheat->m_ExtraCharacters <= 0) {
        // Held here: the activation may register or replace cheats.
        const boost::shared_ptr<CheatInfo> pending = m_PendingCheat;
        pending->Activate(*this);
        // Activate clears the text and state but not m_PendingCheat, so it is dropped here.
        m_PendingCheat.reset();
        m_CheatState = 0;
        return true;
    }
    if (key == Platform::KEY_RETURN || key == Platform::KEY_ESCAPE) {
        ShowMessage("Cheat canceled.", kMessageTime);
        m_PendingCheat.reset();
        m_CheatState = 0;
        return true;
    }
    // Appended before processing, so state 1 matches against the whole tail and state 2 counts it
    // as extras.
    m_TypedText += data.m_KeyStroke.GetText();
    if (m_CheatState == 1) {
        ProcessTypedText();
    } else {
        ProcessExtraCharacters();
    }
    return true;
}

void CheatManager::ProcessTypedText() {
    // Only cheat text is lowercased; extra characters reach the handler as typed.
    LowerAscii(m_TypedText);
    // Drops leading characters until the rest is a cheat or the start of one. With 'god'
    // registered, typing x, g, o gives 'xgo', which starts no cheat, so it shrinks to 'go'; the
    // next 'd' completes 'god'.
    while (!m_TypedText.empty()) {
        if (MatchTypedText()) return;
        m_TypedText.erase(0, 1);
    }
}

bool CheatManager::MatchTypedText() {
    const auto found = m_Cheats.find(m_TypedText);
    if (found != m_Cheats.end()) {
        const boost::shared_ptr<CheatInfo> cheat = found->second;
        // A cheat with extras waits in state 2 with an emptied buffer, so the buffer then holds
        // only the extras.
        if (cheat->m_ExtraCharacters != 0) {
            m_PendingCheat = cheat;
            m_TypedText.clear();
            m_CheatState = 2;
            ShowExtraCharactersPrompt();
        } else {
            cheat->Activate(*this);
        }
    }
    // True when the text is a proper start of some cheat. After a match the buffer is empty, so
    // any registered cheat counts and ProcessTypedText stops trimming.
    for (const auto& entry : m_Cheats) {
        const std::string& text = entry.first;
        if (text.size() > m_TypedText.size() && text.compare(0, m_TypedText.size(), m_TypedText) == 0) return true;
    }
    return false;
}

void CheatManager::ProcessExtraCharacters() {
    // Without a pending cheat, state 2 falls back to matching; the character just typed stays in
    // the buffer.
    if (!m_PendingCheat) {
        m_CheatState = 1;
        return;
    }
    ShowExtraCharactersPrompt();
    const int32_t wanted = m_PendingCheat->m_ExtraCharacters;
    // With 2 wanted, 'a' only updates the prompt and 'ab' activates; a keystroke giving several
    // characters can pass the count, and the whole buffer is handed over.
    if (wanted > 0 && m_TypedText.size() >= static_cast<size_t>(wanted)) {
        const boost::shared_ptr<CheatInfo> pending = m_PendingCheat;
        pending->Activate(*this);
        m_PendingCheat.reset();
        m_CheatState = 0;
    }
}

void CheatManager::ShowExtraCharactersPrompt() {
    if (!m_PendingCheat) return;
    const int32_t wanted = m_PendingCheat->m_ExtraCharacters;
    const std::string prompt =
        wanted > 0 ? "Type the " + std::to_string(wanted) + " extra characters: " : "Type some extra characters: ";
    // kPromptTime is long enough that the prompt normally stays until another message replaces it.
    ShowMessage(prompt + m_TypedText, kPromptTime);
}

int CheatManager::ToggleCheatMode(BaseObject* target, BaseObject* item) {
    auto* manager = safe_cast<CheatManager*>(target);
    if (manager != nullptr) {
        // Either direction drops a pending cheat and the typed text, so switching on starts with
        // an empty buffer.
        manager->m_PendingCheat.reset();
        manager->m_TypedText.clear();
        if (manager->m_CheatState == 0) {
            manager->m_CheatState = 1;
            manager->ShowMessage("Cheat mode ON.", kMessageTime);
        } else {
            manager->m_CheatState = 0;
            manager->ShowMessage("Cheat mode OFF.", kMessageTime);
        }
    }
    // Called from Ctrl+F8 the item is null, so nothing is marked.
    if (auto* chosen = dynamic_cast<DebugMenuItem*>(item)) chosen->m_Handled = true;
    return 0;
}

int CheatManager::OnCheatItem(BaseObject* target, BaseObject* item) {
    auto* cheat = dynamic_cast<CheatInfo*>(target);
    if (cheat != nullptr && cheat->m_Manager != nullptr) {
        CheatManager* manager = cheat->m_Manager;
        // Replays the cheat text as if typed, so the place check and extras prompt apply; this
        // works even while cheat mode is off, and a cheat with extras moves to state 2.
        manager->m_TypedText = cheat->m_Cheat;
        manager->MatchTypedText();
    }
    if (auto* chosen = dynamic_cast<DebugMenuItem*>(item)) chosen->m_Handled = true;
    return 0;
}

}  // namespace KX2
