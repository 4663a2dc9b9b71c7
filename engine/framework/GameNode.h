#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/ToStringable.h"
#include "engine/core/iRefCountImpl.h"
#include "engine/math/Matrix3x3.h"
#include "engine/math/Point.h"
#include "engine/math/RectF.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaVar.h"

struct lua_State;
struct luaL_Reg;

namespace KX2 {

class Graphics;
class LuaState;
class PolygonF;
class PropertyNode;
class PropertyVector;

// A node of the game tree: ticked, drawn and hit-tested each frame. Nodes
// are counted intrusively; the tree holds one count on every linked node.
// Scripts see a node through its box, a table whose "__cpp" holds the node's
// address while the node lives.
class GameNode : public BaseObject, public ToStringable, public iRefCountImpl, public LuaObject {
public:
    // Made by the object factory (engine/framework/ClassFactories.h).
    class _Factory;

    explicit GameNode(const std::string& name = std::string());
    ~GameNode() override;
    GameNode(const GameNode&) = delete;
    GameNode& operator=(const GameNode&) = delete;

    virtual void SetProperties(PropertyNode* desc);
    virtual void Setup(const LuaVar& desc);
    virtual void Reset();
    virtual void Save(LuaVar& out);
    virtual const boost::shared_ptr<PolygonF>& GetShape();
    virtual void Render(Graphics& graphics);
    virtual float GetX() const { return m_X; }
    virtual void SetX(float x) { m_X = x; }
    virtual float GetY() const { return m_Y; }
    virtual void SetY(float y) { m_Y = y; }
    virtual void SetPosition(float x, float y);
    virtual Point_t<float> GetPosition() const;
    // Root space to node space.
    virtual Point_t<float> GlobalToLocal(float x, float y) const;
    // False, with the matrix untouched, when the step is (nearly) identity.
    virtual bool GetParentToLocalTransformation(Matrix3x3& matrix) const;
    // Node space to root space.
    virtual Point_t<float> LocalToGlobal(float x, float y) const;
    virtual bool GetLocalToParentTransformation(Matrix3x3& matrix) const;
    // As min x, min y, max x, max y, under the matrix m.
    virtual RectF GetBoundingBox(const Matrix3x3& m = Matrix3x3::IdentityMatrix);
    // Hit test of a root-space point.
    virtual bool IsInside(float x, float y);
    virtual int32_t GetTag() const { return m_Tag; }
    virtual void SetTag(int32_t tag) { m_Tag = tag; }
    virtual void SetObsolete(bool obsolete) { m_Obsolete = obsolete; }
    virtual void SetVisible(bool visible) { m_Visible = visible; }
    virtual bool HasTooltip() const { return false; }
    virtual bool IsInputListener() const { return false; }
    virtual void HandleCommand(const std::string& command, int value);
    virtual void Update(int elapsedMs);

    std::string ToString() const override;
    std::string ToLuaString() const override;
    LuaVar& GetLuaObject() override { return m_LuaObject; }

    // The first child of that name, skipping obsolete subtrees; a recursive
    // search looks into each child's subtree before its next sibling.
    GameNode* GetChild(const std::string& name, bool recursive) const;
    GameNode* GetParent() const { return m_Parent; }
    GameNode* GetSibling() const { return m_Sibling; }
    GameNode* GetFirstChild() const { return m_FirstChild; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    bool IsObsolete() const { return m_Obsolete; }
    bool IsSuspended() const { return m_Suspended; }
    void SetSuspended(bool suspended) { m_Suspended = suspended; }
    bool IsVisible() const { return m_Visible; }

    float GetGlobalX() const;
    float GetGlobalY() const;
    Point_t<float> GetGlobalPosition() const;
    // Multiply the steps from the node (or its parent) up to, not including,
    // upTo (null: the root) into matrix, which is not reset first.
    static bool BuildToGlobalTransformation(bool includeSelf, const GameNode* node,
                                            Matrix3x3& matrix, const GameNode* upTo);
    static bool BuildToLocalTransformation(bool includeSelf, const GameNode* node,
                                           Matrix3x3& matrix, const GameNode* upTo);

    // The node's own frame step: Update, then the script's "__doOften".
    void TickUpdate(int elapsedMs);
    bool HasDoOften() const { return m_HasDoOften; }
    // Stores the script's per-frame function ("__doOften") in the box; nil
    // clears it.
    void SetDoOften(const LuaVar& function);

    // Gives the node its box in the given state, else in its own or the
    // application's; without any state the node stays unboxed.
    static void InitializeLua(GameNode* node, const boost::shared_ptr<LuaState>& lua);
    // Makes the node's box an instance of a boxed class, building the class
    // metatable first when needed.
    static void SetupMetatableForObject(const char* registryName, GameNode* node,
                                        const char* parentName, const char* script,
                                        const char* luaName, const luaL_Reg* functions);
    // The live node whose box holds this address, or null: a stale or forged
    // "__cpp" never reaches an object.
    static GameNode* FromBoxPointer(const void* pointer);

protected:
    GameNode* m_Parent = nullptr;
    GameNode* m_Sibling = nullptr;
    GameNode* m_FirstChild = nullptr;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    int32_t m_Tag = 0;
    bool m_Obsolete = false;
    bool m_Suspended = false;
    bool m_Visible = true;
    std::string m_Name;
    LuaVar m_LuaObject;
    bool m_HasDoOften = false;

    friend class GameTree;

private:
    void ClearBox();
    // Creates a node from each table of a description's "children" and links
    // it last.
    void AddChildrenFrom(const LuaVar& children);
    void ReplaceChildrenFrom(const PropertyVector& children);
};

}  // namespace KX2
