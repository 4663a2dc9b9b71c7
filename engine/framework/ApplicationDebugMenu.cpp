/*
 * Builds the debug menu and connects it to the subsystems. ConnectDebugMenu first fills the menu
 * through BuildDebugMenu, then registers it as a message listener and hands it to each manager
 * that exists at that point. Choices come back through the static OnDebugMenuMessage, which finds
 * the application through Instance() and acts on four item names.
 */
#include "engine/framework/Application.h"

#include "engine/core/Platform.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/CheatManager.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskRender.h"
#include "engine/graphics/Renderer.h"
#include "engine/io/DataManager.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaState.h"
#include "engine/sprite/ComponentMover.h"

namespace KX2 {

void Application::BuildDebugMenu() {
    DebugMenu* menu = m_DebugMenu.get();
    if (menu == nullptr) return;
    const std::string version = Platform::GetModuleVersion().GetString();
    // The version line has no key and no handler; it only shows the module version.
    menu->AddNewItem(menu, "VERSION", "Version: " + version, nullptr, nullptr, -99999, KeyStroke());
    DebugMenuItem* foundation = menu->AddNewItem(menu, "KXR", "[F] Foundation >", nullptr, nullptr, 9, KeyStroke('f'));
    const DebugMenuEntry logs[] = {
        {"REFRESH", "[P] Refresh Properties", 'p'},
        {"LOGVISIBLE", "[V] Log Visible Sprites", 'v'},
        {"LOGANIMTREE", "[A] Log AnimTree", 'a'},
        {"LOGLOADED", "[L] Log Loaded Resources", 'l'},
    };
    // The four entries share OnDebugMenuMessage, which tells them apart by item name.
    menu->AddNewItems(foundation, nullptr, &Application::OnDebugMenuMessage, logs);
    // The menu itself answers this one.
    menu->AddNewItem(foundation, "DEBUGTEXT", "[T] Toggle Debug Text", nullptr, nullptr, -1, KeyStroke('t'));
    // A top-level submenu with no items added here.
    menu->AddNewItem(menu, "GAME", "[G] Game-specific >", nullptr, nullptr, 0, KeyStroke('g'));
}

void Application::ConnectDebugMenu() {
    BuildDebugMenu();
    DebugMenu* menu = m_DebugMenu.get();
    // Registered as a listener before the subsystems get the menu.
    m_MessageSender->AddMessageListener(static_cast<RefCountable*>(menu));
    if (m_TaskManager) m_TaskManager->SetDebugMenu(menu);
    if (m_Renderer) m_Renderer->SetDebugMenu(menu);
    if (m_CheatManager) m_CheatManager->SetDebugMenu(menu);
    if (m_TaskRender) m_TaskRender->SetDebugMenu(menu);
    // The Lua state takes the shared pointer, the others the raw menu.
    if (m_LuaState) m_LuaState->SetDebugMenu(m_DebugMenu);
    // The resource manager adds its own items to the menu.
    if (m_ResourceManager) m_ResourceManager->BuildDebugMenu(menu);
    if (m_ComponentMover) m_ComponentMover->SetDebugMenu(menu);
}

int Application::OnDebugMenuMessage(BaseObject*, BaseObject* item) {
    Application* application = Instance();
    DebugMenuItem* chosen = safe_cast<DebugMenuItem*>(item);
    // Without an application or a menu item there is nothing to act on.
    if (application == nullptr || chosen == nullptr) return 0;
    const std::string& command = chosen->GetName();
    if (command == "REFRESH") {
        if (application->m_DataManager) {
            application->m_DataManager->Reload();
            // The confirmation is shown only when a data manager exists to reload.
            if (application->m_DebugMenu) application->m_DebugMenu->ShowMessage("Reloaded All Properties", 5000);
        }
    } else if (command == "LOGANIMTREE") {
        Platform::OutputDebugString("", "Animation tree\n");
        if (application->m_AnimTree) application->m_AnimTree->Dump();
    } else if (command == "LOGVISIBLE") {
        Platform::OutputDebugString("", "Visible Sprites in GameTree\n");
        if (application->m_GameTree) GameTree::LogTree(application->m_GameTree.get());
    } else if (command == "LOGLOADED") {
        Platform::OutputDebugString("", "Resources\n");
        if (application->m_ResourceManager) application->m_ResourceManager->LogLoadedResources();
    } else {
        // Any other name, DEBUGTEXT included, is left unmarked for others to handle.
        return 0;
    }
    // Only the four names above reach here; each is marked handled even when its subsystem is
    // missing.
    chosen->m_Handled = true;
    return 0;
}

}  // namespace KX2
