/*
 * Provides modifiers that act from the animation timeline. ModifierLuaFunction calls a Lua
 * function with the client node's Lua object, and ModifierLuaFunctionDelay repeats that call on
 * each update until it answers false. ModifierLuaNewChild builds a sprite under the client, and
 * ModifierLuaSendCommand passes a command to the client. The one-shot kinds ignore elapsed time
 * and end on their first update, doing their work inside EndModifier behind an IsEnded guard. The
 * Make functions wrap each one in a ModifierPtr, attaching the client where one is given.
 */
#include "engine/script/ModifierLuaFunction.h"

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/GameTree.h"
#include "engine/script/LuaObject.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

ModifierLuaFunction::ModifierLuaFunction(const LuaVar& aVar) : m_LuaVar(aVar) {
    KX2_ASSERT(aVar.IsCallable(), "");
}

ModifierLuaFunction::~ModifierLuaFunction() = default;

void ModifierLuaFunction::Update(int elapsedMs) {
    static_cast<void>(elapsedMs);
    EndModifier();
}

void ModifierLuaFunction::EndModifier() {
    if (IsEnded()) return;
    Modifier::EndModifier();
    RunFunction();
}

LuaVar ModifierLuaFunction::RunFunction() {
    KX2_ASSERT(m_LuaVar.IsCallable(), "");
    SmartPtr<GameNode> client = GetClient();
    LuaObject* object = dynamic_cast<LuaObject*>(client.get());
    // A client that is missing or is not a LuaObject makes dynamic_cast give null, and the
    // function is then called with no arguments.
    if (object == nullptr) return m_LuaVar();
    return m_LuaVar(object->GetLuaObject());
}

std::string ModifierLuaFunction::ToString() const {
    return Modifier::ToString() + m_LuaVar.ToString() + "; ";
}

void ModifierLuaFunctionDelay::Update(int elapsedMs) {
    static_cast<void>(elapsedMs);
    if (IsEnded()) return;
    // The end flag is set directly because EndModifier, inherited from ModifierLuaFunction, would
    // run the function once more.
    if (!RunFunction().LuaToBoolean()) m_State |= kEnded;
}

ModifierLuaNewChild::~ModifierLuaNewChild() = default;

void ModifierLuaNewChild::Update(int elapsedMs) {
    static_cast<void>(elapsedMs);
    EndModifier();
}

void ModifierLuaNewChild::EndModifier() {
    if (IsEnded()) return;
    Modifier::EndModifier();
    SmartPtr<GameNode> client = GetClient();
    if (!client) return;
    Application* application = Application::Instance();
    boost::shared_ptr<ObjectFactory> factory =
        application ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
    KX2_ASSERT(factory, "");
    if (!factory) return;
    // Whatever the factory makes from the description is kept only if it is a Sprite; otherwise
    // nothing is linked.
    SmartPtr<Sprite> sprite = safe_dynamic_cast<Sprite>(factory->CreateObject(m_Description));
    KX2_ASSERT(sprite, "");
    if (sprite) GameTree::LinkNodeUnder(client.get(), sprite.get());
}

std::string ModifierLuaNewChild::ToString() const {
    return Modifier::ToString() + m_Description.ToString() + "; ";
}

ModifierLuaSendCommand::~ModifierLuaSendCommand() = default;

void ModifierLuaSendCommand::Update(int elapsedMs) {
    static_cast<void>(elapsedMs);
    EndModifier();
}

void ModifierLuaSendCommand::EndModifier() {
    if (IsEnded()) return;
    Modifier::EndModifier();
    if (SmartPtr<GameNode> client = GetClient()) client->HandleCommand(m_Command.GetString(), m_Value);
    // The node is released once the command is delivered, so the modifier no longer holds it
    // afterwards.
    ClearClient();
    m_Value = 0;
}

std::string ModifierLuaSendCommand::ToString() const {
    return Modifier::ToString() + "cmd=" + m_Command.GetString() + "; ";
}

ModifierPtr MakeModifierLuaFunction(const LuaVar& function) {
    return ModifierPtr(new ModifierLuaFunction(function));
}

ModifierPtr MakeModifierLuaFunctionDelay(const LuaVar& function) {
    return ModifierPtr(new ModifierLuaFunctionDelay(function));
}

ModifierPtr MakeModifierLuaNewChild(const SmartPtr<GameNode>& node, const LuaVar& description) {
    ModifierPtr modifier(new ModifierLuaNewChild(description));
    modifier->SetClient(node);
    return modifier;
}

ModifierPtr MakeModifierLuaSendCommand(const SmartPtr<GameNode>& node, const std::string& command,
                                       int value) {
    ModifierPtr modifier(new ModifierLuaSendCommand(command, value));
    modifier->SetClient(node);
    return modifier;
}

}  // namespace KX2
