#pragma once

#include <string>

#include "engine/core/UTF8String.h"
#include "engine/modifier/Modifier.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

// Calls a Lua function once, when its turn in the animation comes, with the
// animated node's table (or nothing when the node is gone).
class ModifierLuaFunction : public Modifier {
public:
    explicit ModifierLuaFunction(const LuaVar& aVar);
    ~ModifierLuaFunction() override;

    void Update(int elapsedMs) override;
    void EndModifier() override;
    std::string ToString() const override;

    LuaVar RunFunction();

protected:
    LuaVar m_LuaVar;
};

// Calls the function on every update until it answers nil or false.
class ModifierLuaFunctionDelay : public ModifierLuaFunction {
public:
    explicit ModifierLuaFunctionDelay(const LuaVar& aVar) : ModifierLuaFunction(aVar) {}

    void Update(int elapsedMs) override;
};

// Makes a sprite from a Lua description and links it under the node.
class ModifierLuaNewChild : public Modifier {
public:
    explicit ModifierLuaNewChild(const LuaVar& description) : m_Description(description) {}
    ~ModifierLuaNewChild() override;

    void Update(int elapsedMs) override;
    void EndModifier() override;
    std::string ToString() const override;

private:
    LuaVar m_Description;
};

// Hands a command to the node.
class ModifierLuaSendCommand : public Modifier {
public:
    ModifierLuaSendCommand(const std::string& command, int value) : m_Value(value), m_Command(command) {}
    ~ModifierLuaSendCommand() override;

    void Update(int elapsedMs) override;
    void EndModifier() override;
    std::string ToString() const override;

private:
    int m_Value;
    UTF8String m_Command;
};

ModifierPtr MakeModifierLuaFunction(const LuaVar& function);
ModifierPtr MakeModifierLuaFunctionDelay(const LuaVar& function);
ModifierPtr MakeModifierLuaNewChild(const SmartPtr<GameNode>& node, const LuaVar& description);
ModifierPtr MakeModifierLuaSendCommand(const SmartPtr<GameNode>& node, const std::string& command,
                                       int value);

}  // namespace KX2
