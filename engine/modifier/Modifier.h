#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/ToStringable.h"
#include "engine/core/WeakPtr.h"
#include "engine/framework/GameNode.h"

namespace KX2 {

class AnimTree;
class Modifier;

typedef boost::shared_ptr<Modifier> ModifierPtr;
typedef KXVector<ModifierPtr> ModifierList;

// A time-driven action on a node. The children of a modifier start once it
// has ended; the entries of one list run side by side.
class Modifier : public BaseObject, public ToStringable {
public:
    enum eOptions : uint32_t {
        kObsoleteClientWhenDone = 1,
        kPauseGroupWhenDone = 2,
        kStartFromCurrent = 4,
        kRelative = 8,
    };
    enum eState : uint32_t {
        kBegun = 1,
        kEnded = 2,
    };

    Modifier();
    ~Modifier() override;
    Modifier(const Modifier&) = delete;
    Modifier& operator=(const Modifier&) = delete;

    virtual void Update(int elapsedMs) = 0;
    virtual void UpdateModifierList(int elapsedMs, int key);
    virtual void SetPaused(bool paused) { m_Paused = paused; }
    virtual void SetClient(const SmartPtr<GameNode>& client) { m_Client = client; }
    virtual void ClearClient() { m_Client.Reset(); }
    virtual void ObsoleteClient();
    virtual void BeginModifier() {}
    virtual void EndModifier() { m_State |= kEnded; }
    virtual bool IsEnded() const { return (m_State & kEnded) != 0; }
    virtual void OnRemoveObject(BaseObject* object);
    virtual ModifierPtr AddChild(ModifierPtr newcomer);
    virtual ModifierPtr FindModifier(const std::string& name);
    virtual bool RemoveChild(Modifier* child);
    virtual bool IsLinked();
    virtual void InsertChildAfter(Modifier* existing, ModifierPtr newcomer);
    virtual bool CountOccurrence(Modifier* target, bool& found);

    std::string ToString() const override;

    SmartPtr<GameNode> GetClient() const { return m_Client.Lock(); }
    // Makes node the client without taking a count: a node still being set
    // up may hold none yet.
    void SetClientNode(GameNode* node) { m_Client = node; }
    ModifierPtr SharedFromThis();
    ModifierPtr GetParent() const { return m_Parent.lock(); }
    ModifierPtr GetRoot();
    // The tree this modifier is linked to, else the application's.
    boost::shared_ptr<AnimTree> GetAnimTree() const;
    void SetAnimTree(const boost::shared_ptr<AnimTree>& animTree);
    static void ExchangeAnimTrees(Modifier* parent, Modifier* child);
    // Runs the newcomer side by side with this modifier, right after it.
    ModifierPtr Also(ModifierPtr newcomer);
    void RemoveFromParent();
    bool RemoveFromList(Modifier* owner, ModifierList& list);

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    uint32_t GetOptions() const { return m_Options; }
    void SetOptions(uint32_t options) { m_Options = options; }
    uint32_t GetState() const { return m_State; }
    int GetUpdateKey() const { return m_UpdateKey; }
    void SetUpdateKey(int key) { m_UpdateKey = key; }
    bool IsPaused() const { return m_Paused; }
    bool IsPausedByLua() const { return m_PausedByLua; }
    void SetPausedByLua(bool paused) { m_PausedByLua = paused; }
    const ModifierList& GetChildren() const { return m_Children; }

protected:
    // Whether object is the node this modifier acts on. Works while the node
    // is being destroyed, when the client can no longer be locked.
    bool IsClientObject(BaseObject* object) const;
    // The base pass over one list (members or children).
    static void UpdateList(const ModifierList& list, int elapsedMs, int key);
    static bool CountOccurrenceIn(const ModifierList& list, Modifier* target, bool& found);
    void StampUpdateKey(Modifier* newcomer) const;
    // Appends the newcomer to one of this modifier's lists as its child.
    ModifierPtr Adopt(const ModifierPtr& newcomer, ModifierList& list);
    // Takes the newcomer out of its previous parent's lists.
    static void Detach(const ModifierPtr& newcomer);
    // The base text without the client part, for modifiers that leave it out.
    std::string BaseText() const;

    std::string m_Name;
    WeakPtr<GameNode> m_Client;
    uint32_t m_Options = 0;
    uint32_t m_State = 0;
    int m_UpdateKey = -1;
    bool m_Paused = false;
    bool m_PausedByLua = false;
    boost::weak_ptr<AnimTree> m_AnimTree;
    boost::weak_ptr<Modifier> m_Parent;
    ModifierList m_Children;
};

// Inserts the newcomer right after existing when existing is in the list.
bool InsertModifierAfter(Modifier* existing, ModifierList& list, const ModifierPtr& newcomer);
// current becomes next, chained as current's child: repeated calls build a sequence.
ModifierPtr& ChainModifier(ModifierPtr& current, ModifierPtr next);

}  // namespace KX2
