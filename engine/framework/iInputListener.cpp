/*
 * Gives input listeners their default flags, loads and saves them from Lua descriptions, and
 * supplies handlers that take no input. The destructor takes the listener out of the input
 * handler's global list.
 */
#include "engine/framework/iInputListener.h"

#include "engine/framework/Application.h"
#include "engine/framework/InputHandler.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

iInputListener::~iInputListener() {
    Application* application = Application::Instance();
    if (!application) return;
    const boost::shared_ptr<InputHandler> inputHandler = application->GetInputHandler();
    if (inputHandler) inputHandler->RemoveGlobalListener(this);
}

void iInputListener::Reset() {
    m_SelfInputActive = true;
    m_ChildrenInputActive = true;
    m_Modal = false;
}

void iInputListener::SetSelfInputActive(bool active) {
    // Only a change from active to inactive cancels input; turning it on or repeating a value
    // calls nothing.
    const bool cancel = m_SelfInputActive && !active;
    m_SelfInputActive = active;
    // CancelInput runs after the flag is stored, so it already sees self input off.
    if (cancel) CancelInput();
}

void iInputListener::Setup(const LuaVar& description) {
    LuaVar value = description.QueryVar("inputactive|inputActive");
    if (value.IsBoolean()) {
        // The shared key sets both flags, and the specific keys read after it override either one:
        // inputActive false with childrenInputActive true leaves only self input off.
        SetSelfInputActive(value.LuaToBoolean());
        m_ChildrenInputActive = value.LuaToBoolean();
    }
    value = description.QueryVar("selfinputactive|selfInputActive");
    if (value.IsBoolean()) SetSelfInputActive(value.LuaToBoolean());
    value = description.QueryVar("childreninputactive|childrenInputActive");
    if (value.IsBoolean()) m_ChildrenInputActive = value.LuaToBoolean();
    value = description.QueryVar("modal");
    if (value.IsBoolean()) m_Modal = value.LuaToBoolean();
}

void iInputListener::Save(const LuaVar& description) const {
    // Both off collapses to the shared key, which Setup reads back as both flags. The defaults
    // write nothing.
    if (!m_SelfInputActive && !m_ChildrenInputActive) {
        description["inputActive"] = false;
    } else {
        if (!m_SelfInputActive) description["selfInputActive"] = false;
        if (!m_ChildrenInputActive) description["childrenInputActive"] = false;
    }
    if (m_Modal) description["modal"] = true;
}

// Every handler returns false here, so the input passes on unless a subclass takes it.
bool iInputListener::OnKeyDown(const KeyboardMessageData&) { return false; }
bool iInputListener::OnKeyUp(const KeyboardMessageData&) { return false; }
bool iInputListener::OnCharacter(const KeyboardMessageData&) { return false; }
bool iInputListener::OnMouseMove(const MouseMessageData&) { return false; }
bool iInputListener::OnMouseLeftDown(const MouseMessageData&) { return false; }
bool iInputListener::OnMouseLeftUp(const MouseMessageData&) { return false; }
bool iInputListener::OnMouseMiddleDown(const MouseMessageData&) { return false; }
bool iInputListener::OnMouseMiddleUp(const MouseMessageData&) { return false; }
bool iInputListener::OnMouseRightDown(const MouseMessageData&) { return false; }
bool iInputListener::OnMouseRightUp(const MouseMessageData&) { return false; }
bool iInputListener::OnMouseWheel(const ScrollMessageData&) { return false; }
bool iInputListener::OnMouseLeave() { return false; }

}  // namespace KX2
