#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/UTF8String.h"
#include "engine/framework/ClassFactories.h"
#include "engine/framework/GameNode.h"
#include "engine/graphics/GraphicsSettings.h"
#include "engine/math/Quad.h"
#include "engine/modifier/Modifier.h"

namespace KX2 {

class AnimTree;
class Image;
class ImageFrame;
class ModifierFrame;

// The settings side of a node: its transform is placed at the node's
// position, which a node may offset for drawing (GetSettingsX/Y) without
// moving the node itself.
class NodeSettings : public GraphicsSettings {
public:
    float GetX() const override { return GetSettingsX(); }
    float GetY() const override { return GetSettingsY(); }

protected:
    virtual float GetSettingsX() const = 0;
    virtual float GetSettingsY() const = 0;
};

// The drawable node: a shape that gives it its size, an optional image whose
// current frame it draws, a tooltip text and a command. The node position is
// where its anchor point lies in the parent's space.
class Sprite : public GameNode, public NodeSettings {
public:
    class _Factory;

    explicit Sprite(float x = 0.0f, float y = 0.0f, const boost::shared_ptr<Image>& image = boost::shared_ptr<Image>());
    Sprite(float x, float y, float width, float height);
    ~Sprite() override;

    using GameNode::GetX;
    using GameNode::GetY;

    void SetProperties(PropertyNode* node) override;
    // Also the settings' Setup: describing the settings describes the sprite.
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Save(LuaVar& desc) override;
    void Save(LuaVar& desc) const override;
    const boost::shared_ptr<PolygonF>& GetShape() override;
    void Render(Graphics& graphics) override;
    void SetX(float x) override;
    void SetY(float y) override;
    // Local coordinates start at the sprite's top-left corner.
    Point_t<float> GlobalToLocal(float x, float y) const override;
    bool GetParentToLocalTransformation(Matrix3x3& matrix) const override;
    Point_t<float> LocalToGlobal(float x, float y) const override;
    bool GetLocalToParentTransformation(Matrix3x3& matrix) const override;
    RectF GetBoundingBox(const Matrix3x3& m = Matrix3x3::IdentityMatrix) override;
    bool IsInside(float x, float y) override;
    bool HasTooltip() const override { return static_cast<bool>(m_Tooltip); }

    void SetAnchorPointType(int32_t type) override;
    void SetAnchorPoint(const AnchorPoint& point) override;
    void SetAnchorPointXY(float x, float y) override;
    void SetPivotPointType(int32_t type) override;
    void SetPivotPoint(const AnchorPoint& point) override;
    void SetPivotPointXY(float x, float y) override;

    virtual float GetLeft() const;
    virtual float GetTop() const;
    virtual void SetWidth(float w);
    virtual void SetHeight(float h);
    virtual void SetSize(float w, float h);
    // The relocations keep the picture in place and move the node instead.
    virtual void RelocateAnchorPoint(int32_t type);
    virtual void RelocateAnchorPointValue(const AnchorPoint& point);
    virtual void RelocatePivotPoint(int32_t type);
    virtual void RelocatePivotPointValue(const AnchorPoint& point);
    virtual void SetTooltip(const std::string& text);
    virtual void SetFrame(int32_t index);
    virtual const boost::shared_ptr<Image>& GetImage() const { return m_Image; }
    virtual void SetImage(const boost::shared_ptr<Image>& image);
    virtual void SetImageFrame(const boost::shared_ptr<ImageFrame>& frame);
    virtual bool GetToLocalTransformation(Matrix3x3& matrix, const GameNode* upTo) const;
    virtual bool GetToGlobalTransformation(Matrix3x3& matrix, const GameNode* upTo) const;
    // Turns the action table on the top of the stack into modifiers of one
    // animation step; result is the step's last modifier, empty for none.
    virtual void AddLuaAnimation(ModifierPtr& result, const boost::shared_ptr<AnimTree>& tree, lua_State* aLua,
                                 int duration);

    float GetWidth() const { return m_Shape->GetBounds().w; }
    float GetHeight() const { return m_Shape->GetBounds().h; }
    const boost::shared_ptr<Quad>& GetQuad() const { return m_Shape; }
    // The clip of the sprite and its children, in the parent's space.
    void SetOutlinePolygon(const boost::shared_ptr<PolygonF>& polygon) { m_OutlinePolygon = polygon; }
    int32_t GetFrameIndex() const { return m_FrameIndex; }
    // 1 without an image.
    int32_t GetFrameCount() const;
    const boost::shared_ptr<UTF8String>& GetTooltip() const { return m_Tooltip; }
    const std::string& GetCommand() const { return m_Command; }
    void SetCommand(const std::string& command) { m_Command = command; }
    bool GetAutoSize() const { return m_AutoSize; }
    void SetAutoSize(bool autoSize) { m_AutoSize = autoSize; }
    const boost::shared_ptr<ModifierFrame>& GetFrameAnimation() const { return m_FrameAnimation; }
    // Names the sprite in commands that animations send: unique for the run.
    int32_t GetSerialNumber() const;

    std::string ToString() const override;

    // The sprite a Lua box names, for the sprite methods: a Lua error for
    // anything else.
    static Sprite* CheckSprite(lua_State* lua, int n);

protected:
    float GetSettingsX() const override { return m_X; }
    float GetSettingsY() const override { return m_Y; }
    // The size follows the current frame, its offset counted on both sides.
    void SizeToImageFrame();
    void UpdateAnchorPoint();
    void UpdatePivotPoint();
    // Gives the node's box the class "kxr.Sprite".
    void BindLua();

    boost::shared_ptr<Quad> m_Shape;
    boost::shared_ptr<PolygonF> m_OutlinePolygon;
    int32_t m_FrameIndex = 0;
    boost::shared_ptr<Image> m_Image;
    boost::shared_ptr<UTF8String> m_Tooltip;
    std::string m_Command;
    bool m_AutoSize = true;
    boost::shared_ptr<ModifierFrame> m_FrameAnimation;

private:
    static int32_t NextSerialNumber();

    int32_t m_SerialNumber = NextSerialNumber();

    void ReadGraphicsProperties(const PropertyNode* node);
    void ReadAnchorProperties(const PropertyNode* node);
    void ReadImageProperties(const PropertyNode* node);
    void StopFrameAnimation();
    // The node moves by what the change moves the anchor (or the pivot's
    // translation) by.
    template <class Change>
    void MoveAnchorKeepingPicture(Change change);
    template <class Change>
    void MovePivotKeepingPicture(Change change);
};

class Sprite::_Factory : public NodeFactory<Sprite> {};

}  // namespace KX2
