/*
 * Builds and maintains an animation tree: a root ModifierGroup whose members and children are
 * modifiers, some of them groups in turn. Purge handles each modifier's descendants before the
 * modifier itself, removing paused or ended ones and applying their when-done options.
 * FinishAllAnimations and FinishAnimation end running modifiers in a subtree. For Lua scripts,
 * BeginLuaAnimation opens a group and AddLuaModifier attaches steps to it. Steps between
 * BeginSimultaneousLuaAnimation and EndSimultaneousLuaAnimation run side by side and are closed by
 * a delay as long as the longest of them.
 */
#include "engine/framework/AnimTree.h"

#include <algorithm>

#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/modifier/ModifierDelay.h"

namespace KX2 {

namespace {

void PrintModifier(Modifier* modifier, const std::string& prefix) {
    struct Marks {
        const char* first;
        const char* others;
        const char* more;
    };
    // Prints each entry with its pause flags, then recurses with the prefix extended by the list's
    // continuation mark, or by blanks after the last entry, so nested lines stay under their
    // parent.
    auto printList = [&prefix](const ModifierList& list, const Marks& marks) {
        const ModifierList walk(list);
        for (int32_t i = 0; i < walk.size(); ++i) {
            Modifier* entry = walk[i].get();
            const bool last = i == walk.size() - 1;
            Platform::OutputDebugString("", FormatString("%s%s%s%s%s\n", prefix.c_str(),
                                               i == 0 ? marks.first : marks.others,
                                               entry->ToString().c_str(),
                                               entry->IsPausedByLua() ? " P" : "",
                                               entry->IsPaused() ? " *" : ""));
            PrintModifier(entry, prefix + (last ? "  " : marks.more));
        }
    };
    // Group members print first with "|" marks, then children with "]" marks.
    if (ModifierGroup* group = dynamic_cast<ModifierGroup*>(modifier)) {
        printList(group->GetMembers(), Marks{"|> ", "|+ ", "| "});
    }
    printList(modifier->GetChildren(), Marks{"]> ", "]+ ", "] "});
}

}  // namespace

AnimTree::AnimTree(const boost::shared_ptr<LuaState>& luaState)
    : ModifierGroup("Animation Tree", false), m_LuaState(luaState) {
    if (m_LuaState) RegisterLuaFunctions();
}

AnimTree::~AnimTree() {
    m_Lua_Sibling.reset();
    m_Lua_Parent.reset();
    m_LuaState.reset();
}

ModifierPtr AnimTree::FindModifier(const std::string& name) {
    // Searches every member's subtree before the base lookup and returns the first hit.
    for (const ModifierPtr& member : m_Members) {
        if (ModifierPtr found = member->FindModifier(name)) return found;
    }
    return Modifier::FindModifier(name);
}

boost::shared_ptr<AnimTree> AnimTree::Create(const boost::shared_ptr<LuaState>& luaState) {
    // SetAnimTree takes the owning shared_ptr, which only exists after construction.
    boost::shared_ptr<AnimTree> tree(new AnimTree(luaState));
    tree->SetAnimTree(tree);
    return tree;
}

void AnimTree::Purge(const ModifierPtr& aModifier) {
    KX2_ASSERT(aModifier, "");
    if (!aModifier) return;
    // Descendants are purged first, from copies of their lists, because RemoveFromParent changes
    // the list being walked.
    if (ModifierGroup* group = dynamic_cast<ModifierGroup*>(aModifier.get())) {
        const ModifierList members(group->GetMembers());
        for (const ModifierPtr& member : members) Purge(member);
    }
    const ModifierList children(aModifier->GetChildren());
    for (const ModifierPtr& child : children) Purge(child);
    // Running modifiers stay, and paused ones are removed without their when-done effects.
    if (!aModifier->IsPaused() && !aModifier->IsEnded()) return;
    if (!aModifier->IsPaused()) {
        if (aModifier->GetOptions() & kPauseGroupWhenDone) {
            // Pauses the nearest ancestor that is a group but not an AnimTree.
            for (ModifierPtr up = aModifier->GetParent(); up; up = up->GetParent()) {
                if (!dynamic_cast<ModifierGroup*>(up.get()) || dynamic_cast<AnimTree*>(up.get())) {
                    continue;
                }
                up->SetPaused(true);
                break;
            }
        }
        if (aModifier->GetOptions() & kObsoleteClientWhenDone) aModifier->ObsoleteClient();
    }
    aModifier->RemoveFromParent();
}

void AnimTree::FinishAllAnimations() {
    // InternalFinishAllChildAnimations skips any modifier whose update key equals this new value.
    ++m_UpdateKey;
    FinishChildren(this);
}

void AnimTree::FinishAnimation(const ModifierPtr& modifier) {
    ++m_UpdateKey;
    if (modifier) FinishChildren(modifier.get());
}

void AnimTree::FinishChildren(Modifier* modifier) {
    ModifierGroup* group = dynamic_cast<ModifierGroup*>(modifier);
    if (group && !group->GetMembers().empty()) InternalFinishAllChildAnimations(group->GetMembers());
    if (!modifier->GetChildren().empty()) InternalFinishAllChildAnimations(modifier->GetChildren());
}

void AnimTree::InternalFinishAllChildAnimations(const ModifierList& list) {
    // End effects may add and remove entries: walk a copy.
    const ModifierList vec(list);
    KX2_ASSERT(!vec.empty(), "");
    // Recurses into every entry, paused or ended ones too, so their running descendants are also
    // ended.
    for (const ModifierPtr& modifier : vec) {
        if (!modifier->IsEnded() && !modifier->IsPaused() &&
            modifier->GetUpdateKey() != m_UpdateKey) {
            modifier->EndModifier();
        }
        FinishChildren(modifier.get());
    }
}

ModifierPtr AnimTree::AddLuaModifier(const ModifierPtr& modifier, const SmartPtr<GameNode>& node,
                                     int duration) {
    if (!modifier) return modifier;
    modifier->SetClient(node);
    // In a simultaneous block the first step goes under the parent and each later one joins the
    // previous through Also. Outside a block every step becomes a child of the parent.
    if (m_Lua_Simultaneous && m_Lua_Sibling) {
        m_Lua_Sibling->Also(modifier);
    } else {
        KX2_ASSERT(m_Lua_Parent != 0, "");
        // Without a parent the modifier is returned unattached.
        if (!m_Lua_Parent) return modifier;
        m_Lua_Parent->AddChild(modifier);
    }
    if (m_Lua_Simultaneous) {
        // The longest duration sizes the delay that closes the block.
        m_Lua_Sibling = modifier;
        m_Lua_LongestDuration = std::max(m_Lua_LongestDuration, duration);
    }
    return modifier;
}

void AnimTree::BeginLuaAnimation(const ModifierPtr& context, const std::string& name) {
    // Steps added next attach to this new group.
    m_Lua_Parent = AddAnimationGroup(context.get(), name);
    m_Lua_Sibling.reset();
}

void AnimTree::BeginSimultaneousLuaAnimation() {
    KX2_ASSERT(!m_Lua_Sibling, "");
    m_Lua_Sibling.reset();
    m_Lua_LongestDuration = 0;
    m_Lua_Simultaneous = true;
}

void AnimTree::EndSimultaneousLuaAnimation(const SmartPtr<GameNode>& node) {
    KX2_ASSERT(m_Lua_Sibling, "");
    if (m_Lua_Sibling) {
        // The delay lasts as long as the longest step (steps of 300 and 500 give 500), runs
        // alongside the block, and becomes the parent, so the next step is added as its child.
        ModifierPtr delay = MakeModifierDelay(m_Lua_LongestDuration);
        delay->SetName("endSimultaneousAnimation");
        delay->SetClient(node);
        m_Lua_Sibling->Also(delay);
        m_Lua_Parent = delay;
    }
    // An empty block is closed all the same, or every later step would be
    // taken for part of it and run at once.
    m_Lua_Simultaneous = false;
    m_Lua_Sibling.reset();
}

void AnimTree::Dump() { PrintModifier(this, std::string()); }

namespace Animate {

namespace {

boost::shared_ptr<ModifierGroup>& NoGroup() {
    // Reset on every call, so anything a caller stored through an earlier reference is dropped and
    // the group is empty again.
    static boost::shared_ptr<ModifierGroup> none;
    none.reset();
    return none;
}

}  // namespace

boost::shared_ptr<ModifierGroup>& Animation(Scene* context) {
    KX2_ASSERT(context, "");
    if (context == nullptr) return NoGroup();
    return context->GetAnimation();
}

boost::shared_ptr<ModifierGroup>& Animation() {
    // Reaches the running scene through the application and its scene manager; any missing link
    // gives the empty group.
    Application* application = Application::Instance();
    KX2_ASSERT(Application::Instance(), "");
    if (application == nullptr) return NoGroup();
    const boost::shared_ptr<SceneManager> manager = application->GetSceneManager();
    KX2_ASSERT(Application::Instance()->GetSceneManager(), "");
    if (!manager) return NoGroup();
    Scene* current = manager->GetRunningScene();
    return Animation(current);
}

ModifierPtr NewAnimation(const std::string& name) {
    const boost::shared_ptr<ModifierGroup>& context = Animation();
    // Without a scene the group is made but never runs.
    if (!context) return ModifierPtr(new ModifierGroup(name, true));
    return AddAnimationGroup(context.get(), name);
}

}  // namespace Animate

}  // namespace KX2
