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

namespace KX2 {

class Graphics;
class PolygonF;
class PropertyNode;

// A node of the game tree: ticked, drawn and hit-tested each frame. Nodes
// are counted intrusively; the tree holds one count on every linked node.
class GameNode : public BaseObject, public ToStringable, public iRefCountImpl {
public:
    explicit GameNode(const std::string& name = std::string());
    ~GameNode() override;
    GameNode(const GameNode&) = delete;
    GameNode& operator=(const GameNode&) = delete;

    virtual void SetProperties(PropertyNode* desc);
    virtual void Reset();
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
    virtual RectF GetBoundingBox();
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

    friend class GameTree;
};

}  // namespace KX2
