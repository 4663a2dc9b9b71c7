#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/SmartPtr.h"
#include "engine/modifier/ModifierGroup.h"

namespace KX2 {

class GameNode;
class LuaState;
class Scene;

// The root of every running animation: a group that never ends. It counts
// the update passes and holds the state of the animation blocks that
// scripts are building.
class AnimTree : public ModifierGroup {
public:
    explicit AnimTree(const boost::shared_ptr<LuaState>& luaState = boost::shared_ptr<LuaState>());
    ~AnimTree() override;

    // A tree linked to itself, as the application keeps it.
    static boost::shared_ptr<AnimTree> Create(const boost::shared_ptr<LuaState>& luaState);

    bool IsEnded() const override { return false; }
    // Searches the animations below the root, never the root itself.
    ModifierPtr FindModifier(const std::string& name) override;

    int GetUpdateCounter() const { return m_UpdateKey; }
    int IncrementUpdateKey() { return ++m_UpdateKey; }

    // Removes, depth first, what has ended or stopped; children move up.
    static void Purge(const ModifierPtr& aModifier);
    void FinishAllAnimations();
    // Ends everything below the modifier, not the modifier itself.
    void FinishAnimation(const ModifierPtr& modifier);
    void InternalFinishAllChildAnimations(const ModifierList& vec);

    ModifierPtr AddLuaModifier(const ModifierPtr& modifier, const SmartPtr<GameNode>& node,
                               int duration);
    void BeginLuaAnimation(const ModifierPtr& context, const std::string& name);
    void SetLuaParent(const ModifierPtr& parent) { m_Lua_Parent = parent; }
    void BeginSimultaneousLuaAnimation();
    void EndSimultaneousLuaAnimation(const SmartPtr<GameNode>& node);
    const ModifierPtr& GetLuaParent() const { return m_Lua_Parent; }
    const ModifierPtr& GetLuaSibling() const { return m_Lua_Sibling; }
    bool IsLuaSimultaneous() const { return m_Lua_Simultaneous; }

    // The whole tree, one line per modifier, to the debug output.
    void Dump();

private:
    void FinishChildren(Modifier* modifier);
    void RegisterLuaFunctions();

    // The pass counter; hides the modifier's own key, which the tree never uses.
    int m_UpdateKey = 0;
    boost::shared_ptr<LuaState> m_LuaState;
    bool m_Lua_Simultaneous = false;
    ModifierPtr m_Lua_Parent;
    ModifierPtr m_Lua_Sibling;
    int m_Lua_LongestDuration = 0;
};

// Animations started from code go into the group of a scene, so that they
// are held and stopped with it.
namespace Animate {

// The scene's group; a null scene is reported and gives an empty group.
boost::shared_ptr<ModifierGroup>& Animation(Scene* context);
// The group of the scene manager's current scene (while a transition runs,
// the transition's own).
boost::shared_ptr<ModifierGroup>& Animation();
// A group of that name in the current scene's, removed when empty.
ModifierPtr NewAnimation(const std::string& name);

}  // namespace Animate

}  // namespace KX2
