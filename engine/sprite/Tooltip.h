#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/WeakPtr.h"
#include "engine/framework/ClassFactories.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/iInputListener.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class GameNode;
class PropertyNode;
class Sprite;

// Shows the tooltip of the node under the mouse: once the mouse has rested
// on the same node for the show delay, its renderer (a tooltip label) is
// placed near the mouse inside the game window, shown for at most the remove
// delay and hidden when the mouse leaves the node. A task of its own, fed
// mouse moves as an input listener.
class Tooltip : public iTask, public BaseObject, public iInputListener {
public:
    class _Factory;

    explicit Tooltip(const SmartPtr<GameNode>& root = SmartPtr<GameNode>());
    ~Tooltip() override;

    void OnStart() override;
    void OnUpdate(int elapsedMs) override;
    virtual void SetProperties(PropertyNode* node);
    void Setup(const LuaVar& desc) override;
    bool OnMouseMove(const MouseMessageData& data) override;

    void SetRenderer(const SmartPtr<Sprite>& renderer);
    const SmartPtr<Sprite>& GetRenderer() const { return m_Renderer; }
    SmartPtr<GameNode> GetCurrentNode() const { return m_CurrentNode.Lock(); }
    SmartPtr<GameNode> GetRoot() const { return m_Root.Lock(); }
    int GetShowDelay() const { return m_ShowDelay; }
    int GetRemoveDelay() const { return m_RemoveDelay; }

private:
    // Hidden, as the root's last child: drawn after what is there now.
    void AttachRenderer();
    // The last node in a depth-first walk that has a tooltip and holds the
    // mouse; a visible dialog after it clears it again.
    void FindTooltipNode(GameNode* node);
    void PlaceRenderer();
    void HideRenderer();

    SmartPtr<Sprite> m_Renderer;
    WeakPtr<GameNode> m_Root;
    WeakPtr<GameNode> m_CurrentNode;
    WeakPtr<GameNode> m_HoverNode;
    float m_MouseX = 0.0f;
    float m_MouseY = 0.0f;
    int m_ShowCountdown = 0;
    int m_ShowDelay = 1000;
    int m_RemainingTime = 0;
    int m_RemoveDelay = 10000;
};

class Tooltip::_Factory : public SharedObjectFactoryWithNode<Tooltip, GameTree> {
public:
    explicit _Factory(const SmartPtr<GameTree>& tree) : SharedObjectFactoryWithNode<Tooltip, GameTree>(tree) {}
};

}  // namespace KX2
