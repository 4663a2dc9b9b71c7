#pragma once

#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/SmartPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/iMessageListener.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class DebugMenu;
class Graphics;
class Renderer;
class iOverlay;

// Draws the game tree into the renderer's back buffer once a frame and
// presents it: each node is drawn before its children, which inherit its
// outline as a clip and, for sprites, its transformation and colour. A lost
// device is recovered first. On request a second walk draws the nodes'
// outlines, anchors and pivots over the frame.
class TaskRender : public iTask, public BaseObject, public iMessageListener {
public:
    typedef bool (*ValidNodeFunc)(GameNode* node);
    typedef void (*RenderFunc)(TaskRender* context, GameNode* node, Graphics& graphics);

    // The renderer is kept weakly.
    TaskRender(const boost::shared_ptr<Renderer>& renderer, GameNode* gameTree);
    ~TaskRender() override;

    void OnUpdate(int elapsedMs) override;
    void OnMessage(const Message& message) override;
    // Adds the debug-polygon entries to the renderer's page, which must be
    // there already.
    virtual void SetDebugMenu(DebugMenu* debugMenu);
    // The developer's debug-polygon commands: "DEBUGPOLYS", "CLIPPOLYS",
    // "HIDEPOLYS". Gives the confirmation text, empty for other commands.
    std::string RunDebugCommand(const std::string& command);
    // The handler of those entries: shows the confirmation and closes the menu.
    static int OnDebugMenuCommand(BaseObject* target, BaseObject* item);

    static void RenderNode(TaskRender* context, GameNode* node, Graphics& graphics, ValidNodeFunc valid,
                           RenderFunc render);
    static bool DefaultValidGameNodeFunc(GameNode* node);
    static void DefaultRenderFunc(TaskRender* context, GameNode* node, Graphics& graphics);
    static void DebugRectRenderFunc(TaskRender* context, GameNode* node, Graphics& graphics);

    // An overlay of the host's; the task listens to its sender.
    void SetOverlay(const boost::shared_ptr<iOverlay>& overlay);
    const boost::shared_ptr<iOverlay>& GetOverlay() const { return m_Overlay; }
    // The component mover's "break on node": cleared when the walk gets there.
    void SetBreakNode(GameNode* node) { m_BreakNode = node; }
    GameNode* GetBreakNode() const { return m_BreakNode; }

    static bool IsDrawingSourcePolygons();
    static bool IsDrawingClipPolygons();
    static bool IsDrawingDebugPolygons();

private:
    SmartPtr<GameNode> m_GameTree;
    boost::weak_ptr<Renderer> m_Renderer;
    boost::shared_ptr<iOverlay> m_Overlay;
    bool m_ReleaseOverlay = false;
    GameNode* m_BreakNode = nullptr;
    DebugMenu* m_DebugMenu = nullptr;
};

}  // namespace KX2
