/*
 * Keeps a tree of modifiers, owned by shared pointers with weak links back to their parents, and
 * runs their per-frame updates. UpdateList visits each entry once per update key. It begins a
 * modifier before its first Update, and once the modifier has ended it passes the update on to
 * that modifier's children. Adopt, Also and RemoveFromList move modifiers between lists, and a
 * removed modifier's children take its place so the chain goes on. A parent and child get the same
 * anim tree when only one of them has one, and each new entry is stamped with that tree's update
 * counter.
 */
#include "engine/modifier/Modifier.h"

#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"

namespace KX2 {

Modifier::Modifier() = default;

// Its own children stay with a moved modifier: it keeps its sequence
// instead of leaving copies of it behind in the old parent.
void Modifier::Detach(const ModifierPtr& newcomer) {
    ModifierPtr oldParent = newcomer->GetParent();
    if (!oldParent) return;
    // The children are set aside so RemoveFromList does not splice them into the old parent's
    // list. They are put back afterwards.
    ModifierList kept(newcomer->m_Children);
    newcomer->m_Children.clear();
    oldParent->RemoveChild(newcomer.get());
    newcomer->m_Children = kept;
}

Modifier::~Modifier() = default;

void Modifier::UpdateModifierList(int elapsedMs, int key) { UpdateList(m_Children, elapsedMs, key); }

void Modifier::UpdateList(const ModifierList& list, int elapsedMs, int key) {
    if (list.empty()) return;
    // Modifiers may add and remove entries while they run: walk a copy.
    const ModifierList walk(list);
    for (const ModifierPtr& entry : walk) {
        Modifier* child = entry.get();
        // The key is stamped before the modifier runs. A modifier reached again through another
        // list in the same pass is then skipped.
        if (child->m_Paused || child->m_PausedByLua || child->m_UpdateKey == key) continue;
        child->m_UpdateKey = key;
        // An ended modifier no longer updates itself. Its children run in its place, which is how
        // a sequence moves to the next step.
        if (child->m_State & kEnded) {
            child->UpdateModifierList(elapsedMs, key);
            continue;
        }
        // BeginModifier runs once, just before the first Update, so subclasses can read their
        // starting values from the target there.
        if (!(child->m_State & kBegun)) {
            child->BeginModifier();
            child->m_State |= kBegun;
        }
        child->Update(elapsedMs);
    }
}

void Modifier::ObsoleteClient() {
    if (SmartPtr<GameNode> client = GetClient()) client->SetObsolete(true);
}

bool Modifier::IsClientObject(BaseObject* object) const {
    GameNode* client = m_Client.GetUnlocked();
    if (client == nullptr || object == nullptr) return false;
    // Both sides as complete objects: a node seen through another base has
    // another address.
    return dynamic_cast<const void*>(object) ==
           dynamic_cast<const void*>(static_cast<BaseObject*>(client));
}

void Modifier::OnRemoveObject(BaseObject* object) {
    KX2_ASSERT(object, "");
    // Losing the client pauses only this modifier. The notice still goes to every child, since a
    // child may act on other objects.
    if (IsClientObject(object)) {
        ClearClient();
        SetPaused(true);
    }
    // A copy, because a child's handler may change this list.
    const ModifierList walk(m_Children);
    for (const ModifierPtr& child : walk) child->OnRemoveObject(object);
}

void Modifier::StampUpdateKey(Modifier* newcomer) const {
    if (boost::shared_ptr<AnimTree> tree = GetAnimTree()) {
        // With no tree reachable, the newcomer keeps its previous key.
        newcomer->m_UpdateKey = tree->GetUpdateCounter();
    }
}

ModifierPtr Modifier::AddChild(ModifierPtr newcomer) { return Adopt(newcomer, m_Children); }

ModifierPtr Modifier::Adopt(const ModifierPtr& newcomer, ModifierList& list) {
    KX2_ASSERT(newcomer, "");
    if (!newcomer) return newcomer;
    // The newcomer is detached first, so a modifier moved within the tree ends up in just one
    // list.
    Detach(newcomer);
    newcomer->m_Parent = SharedFromThis();
    list.push_back(newcomer);
    ExchangeAnimTrees(this, newcomer.get());
    StampUpdateKey(newcomer.get());
    return newcomer;
}

ModifierPtr Modifier::Also(ModifierPtr newcomer) {
    KX2_ASSERT(newcomer, "");
    if (!newcomer) return newcomer;
    Detach(newcomer);
    // Without a parent, the newcomer is returned in no list.
    newcomer->m_Parent = m_Parent;
    ModifierPtr myParent = GetParent();
    KX2_ASSERT(myParent, "Must have a parent to add to");
    if (!myParent) return newcomer;
    myParent->InsertChildAfter(this, newcomer);
    ExchangeAnimTrees(this, newcomer.get());
    StampUpdateKey(newcomer.get());
    return newcomer;
}

void Modifier::InsertChildAfter(Modifier* existing, ModifierPtr newcomer) {
    InsertModifierAfter(existing, m_Children, newcomer);
}

bool Modifier::RemoveChild(Modifier* child) {
    if (child == nullptr) return false;
    return child->RemoveFromList(this, m_Children);
}

bool Modifier::RemoveFromList(Modifier* owner, ModifierList& list) {
    ModifierPtr* entry = list.begin();
    while (entry != list.end() && entry->get() != this) ++entry;
    if (entry == list.end()) return false;
    // Holds this modifier alive while its entry is erased, since the list may own the last
    // reference.
    const ModifierPtr keepAlive = *entry;
    const int32_t index = static_cast<int32_t>(entry - list.begin());
    // The children take over the removed entry's place and are reparented to the owner. Removing B
    // with children [X, Y] from [A, B, C] gives [A, X, Y, C].
    if (!m_Children.empty()) {
        const boost::weak_ptr<Modifier> newParent = owner->SharedFromThis();
        for (const ModifierPtr& grandchild : m_Children) grandchild->m_Parent = newParent;
        list.insert(list.begin() + index + 1, m_Children.begin(), m_Children.end());
    }
    // The index still points at this entry, because the children were inserted after it.
    list.erase(list.begin() + index, list.begin() + index + 1);
    return true;
}

void Modifier::RemoveFromParent() {
    const ModifierPtr keepAlive = SharedFromThis();
    if (ModifierPtr parent = GetParent()) {
        parent->RemoveChild(this);
        m_Parent.reset();
    }
    // With a parent, the children were already spliced into the parent's list. Without one, they
    // are simply dropped.
    m_Children.clear();
}

// The base matches no name itself. It searches the children depth-first and returns the first hit.
ModifierPtr Modifier::FindModifier(const std::string& name) {
    for (const ModifierPtr& child : m_Children) {
        if (ModifierPtr found = child->FindModifier(name)) return found;
    }
    return ModifierPtr();
}

bool Modifier::IsLinked() {
    ModifierPtr root = GetRoot();
    // A modifier not owned by a shared pointer has no root and counts as linked.
    if (!root) return true;
    bool found = root.get() == this;
    // The result is false only when this modifier turns up twice in the root's tree, counting the
    // root itself.
    return root->CountOccurrence(this, found);
}

bool Modifier::CountOccurrence(Modifier* target, bool& found) {
    return CountOccurrenceIn(m_Children, target, found);
}

bool Modifier::CountOccurrenceIn(const ModifierList& list, Modifier* target, bool& found) {
    for (const ModifierPtr& child : list) {
        if (child.get() == target) {
            // A second hit stops the walk. Every child's own subtree is searched as well,
            // including the target's.
            if (found) return false;
            found = true;
        }
        if (!child->CountOccurrence(target, found)) return false;
    }
    return true;
}

ModifierPtr Modifier::SharedFromThis() {
    return boost::static_pointer_cast<Modifier>(weak_from_this().lock());
}

ModifierPtr Modifier::GetRoot() {
    ModifierPtr current = SharedFromThis();
    while (current) {
        ModifierPtr parent = current->GetParent();
        if (!parent) break;
        current = parent;
    }
    return current;
}

boost::shared_ptr<AnimTree> Modifier::GetAnimTree() const {
    if (boost::shared_ptr<AnimTree> tree = m_AnimTree.lock()) return tree;
    Application* application = Application::Instance();
    if (application == nullptr) return boost::shared_ptr<AnimTree>();
    return application->GetAnimTree();
}

void Modifier::SetAnimTree(const boost::shared_ptr<AnimTree>& animTree) {
    KX2_ASSERT(animTree, "");
    // A modifier may belong to only one tree, and the whole subtree takes the new tree.
    KX2_ASSERT(m_AnimTree.expired() || m_AnimTree.lock() == animTree, "");
    m_AnimTree = animTree;
    for (const ModifierPtr& child : m_Children) child->SetAnimTree(animTree);
}

void Modifier::ExchangeAnimTrees(Modifier* parent, Modifier* child) {
    boost::shared_ptr<AnimTree> animTree = parent->m_AnimTree.lock();
    boost::shared_ptr<AnimTree> myAnimTree = child->m_AnimTree.lock();
    if (animTree) {
        if (!myAnimTree) {
            child->SetAnimTree(animTree);
        } else {
            KX2_ASSERT(myAnimTree == animTree, "");
        }
    } else if (myAnimTree) {
        // When only the child has a tree, the parent takes it, and through SetAnimTree so do all
        // of the parent's children.
        parent->SetAnimTree(myAnimTree);
    }
}

std::string Modifier::BaseText() const {
    std::string text = ToStringable::ToString();
    // A name of fade adds "fade"; after the base text.
    if (!m_Name.empty()) text += "\"" + m_Name + "\"; ";
    return text;
}

std::string Modifier::ToString() const {
    std::string text = BaseText();
    if (SmartPtr<GameNode> client = GetClient()) text += "Client: <" + client->ToLuaString() + "> ";
    return text;
}

bool InsertModifierAfter(Modifier* existing, ModifierList& list, const ModifierPtr& newcomer) {
    for (int32_t i = 0; i < list.size(); ++i) {
        if (list[i].get() != existing) continue;
        // The single pointer is inserted as a one-element range, after the first match only.
        list.insert(list.begin() + i + 1, &newcomer, &newcomer + 1);
        return true;
    }
    return false;
}

ModifierPtr& ChainModifier(ModifierPtr& current, ModifierPtr next) {
    // AddChild returns the newcomer, so current moves on. Starting at A and chaining B and then C
    // gives A→B→C, with current left at C.
    current = current->AddChild(next);
    return current;
}

}  // namespace KX2
