#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/iGuiMethod.h"
#include "engine/framework/iInputListener.h"
#include "engine/math/Point.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

class AbstractPainter;
class PropertyVector;
class SceneManager;

// A sprite that holds components under one component root and wires their
// commands to itself, paints its background through a painter, can cover
// the screen behind it, centre itself and be dragged, and tells its Lua
// table when it is shown and hidden. Scenes are dialogs.
class Dialog : public Sprite, public iInputListener {
public:
    enum eDialogState : int32_t {
        DIALOG_STATE_NONE = 0,
        DIALOG_STATE_PRESSED = 1,
        DIALOG_STATE_DRAGGING = 2,
    };
    // A press moves farther than this (squared, in pixels) before it drags.
    static constexpr float kDragThresholdSquared = 18.0f;

    class _Factory;

    explicit Dialog(const boost::shared_ptr<SceneManager>& sceneManager = boost::shared_ptr<SceneManager>());
    ~Dialog() override;

    using GameNode::Update;

    void SetProperties(PropertyNode* node) override;
    // Also the input listener's: one description sets up both.
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Save(LuaVar& desc) override;
    void Save(const LuaVar& desc) const override;
    void Render(Graphics& graphics) override;
    bool IsInputListener() const override { return true; }
    void SetWidth(float w) override;
    void SetHeight(float h) override;

    bool OnMouseMove(const MouseMessageData& data) override;
    bool OnMouseLeftDown(const MouseMessageData& data) override;
    bool OnMouseLeftUp(const MouseMessageData& data) override;
    void CancelInput() override;

    virtual void Show();
    virtual void Hide();
    // Keeps the background image in step with the size and the painter.
    virtual void Update();
    virtual void AddComponent(GameNode* node, bool bindCommands);
    virtual void BindComponentByName(const std::string& name, BaseObject* object, iGuiMethod::Method handler);
    virtual void BindMethodByName(const std::string& name, iGuiMethod::Method handler);
    virtual void OnShow() {}
    virtual void OnHide() {}

    void CreateComponents(const PropertyVector& descriptions, bool bindCommands);
    static void BindComponent(GameNode* component, iGuiMethod::Method handler);
    static void BindComponent(GameNode* component, BaseObject* object, iGuiMethod::Method handler);
    // The handler of bound components' commands: the sender's command (or
    // name) goes to the dialog's "handleCommand" and HandleCommand.
    static int HandleCommand_Callback(BaseObject* target, BaseObject* sender);

    void SetAutoEnlarge(bool autoEnlarge);
    bool GetAutoEnlarge() const { return m_AutoEnlarge; }
    void SetAutoCenter(bool autoCenter) { m_AutoCenter = autoCenter; }
    bool GetAutoCenter() const { return m_AutoCenter; }
    void SetMovable(bool movable) { m_Movable = movable; }
    bool IsMovable() const { return m_Movable; }
    void SetSoftware(bool software) { m_Software = software; }
    bool IsSoftware() const { return m_Software; }
    // Marks the new painter dirty; the size stays.
    void SetPainter(const boost::shared_ptr<AbstractPainter>& painter);
    const boost::shared_ptr<AbstractPainter>& GetPainter() const { return m_Painter; }
    const Color& GetCoverColor() const { return m_CoverColor; }
    void SetCoverColor(const Color& color) { m_CoverColor = color; }
    int32_t GetDialogState() const { return m_DialogState; }
    GameNode* GetComponents() const { return m_Components.get(); }
    // The description the dialog was configured from, if any.
    const boost::shared_ptr<PropertyNode>& GetPropertyNode() const { return m_Properties; }
    boost::shared_ptr<SceneManager> GetSceneManager() const { return m_SceneManager.lock(); }

protected:
    // Runs the table's function of that name, when it is one, with the
    // table alone.
    void CallScript(const char* name);

private:
    // Gives the node's box the class "kxr.Dialog".
    void BindDialogLua();
    void LinkComponents();
    void ReadPainter(const PropertyNode* node);

    boost::weak_ptr<SceneManager> m_SceneManager;
    Point_t<float> m_LastMousePosition;
    Point_t<float> m_PressPosition;
    int32_t m_DialogState = DIALOG_STATE_NONE;
    Color m_CoverColor{0.0f, 0.0f, 0.0f, 0.0f};
    float m_RequestedWidth = -1.0f;
    float m_RequestedHeight = -1.0f;
    bool m_AutoEnlarge = true;
    bool m_AutoCenter = false;
    bool m_Movable = false;
    bool m_Software = true;
    boost::shared_ptr<AbstractPainter> m_Painter;
    boost::shared_ptr<PropertyNode> m_Properties;
    SmartPtr<GameNode> m_Components;
};

class Dialog::_Factory : public NodeFactoryWith<Dialog, SceneManager> {
public:
    explicit _Factory(const boost::shared_ptr<SceneManager>& sceneManager)
        : NodeFactoryWith<Dialog, SceneManager>(sceneManager) {}
};

}  // namespace KX2
