/*
 * Keeps one (kind, owner) cursor entry with the application's game window. m_IsActive makes
 * repeated activation or release do nothing, and destruction releases.
 */
#include "engine/framework/MouseCursorCounter.h"

#include "engine/framework/Application.h"
#include "engine/framework/GameWindow.h"

namespace KX2 {
namespace {

GameWindow* ApplicationWindow() {
    Application* application = Application::Instance();
    // Null without an application; Activate then only sets the flag.
    return application ? application->GetGameWindow().get() : nullptr;
}

}  // namespace

MouseCursorCounter::MouseCursorCounter(int32_t cursorKind, void* owner) : m_CursorKind(cursorKind), m_Owner(owner) {}

MouseCursorCounter::~MouseCursorCounter() { Release(); }

void MouseCursorCounter::Activate() {
    if (m_IsActive) return;
    m_IsActive = true;
    if (GameWindow* window = ApplicationWindow()) window->AddCursorUser(m_CursorKind, m_Owner);
}

void MouseCursorCounter::Release() {
    if (!m_IsActive) return;
    RemoveFromWindow();
    m_IsActive = false;
}

void MouseCursorCounter::RemoveFromWindow() {
    if (GameWindow* window = ApplicationWindow()) window->RemoveCursorUser(m_CursorKind, m_Owner);
}

void MouseCursorCounter::SetOwner(void* owner) {
    // Release runs under the old owner, so the window removes the same pair it was given.
    const bool wasActive = m_IsActive;
    Release();
    m_Owner = owner;
    if (wasActive) Activate();
}

}  // namespace KX2
