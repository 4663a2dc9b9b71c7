/*
 * Draws the game tree each frame through the renderer's main graphics and presents it. OnUpdate
 * first lets an overlay skip the frame, then recovers a lost device, walks the tree with
 * RenderNode between BeginBatch and EndBatch, and flips. RenderNode walks depth first with a given
 * validity test and draw function, pushing clip, transform and colour state around each subtree.
 * Debug-menu flags add a second walk that draws outlines and markers.
 */
#include "engine/framework/TaskRender.h"

#include <cmath>

#include "engine/core/Assert.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/Message.h"
#include "engine/framework/iOverlay.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/GraphicsSettings.h"
#include "engine/graphics/Renderer.h"
#include "engine/math/Polygon.h"
#include "engine/math/Quad.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

namespace {

// Developer switches of the debug walk, for the whole program.
bool g_DrawSourcePolygons = false;
bool g_DrawClipPolygons = false;
// Always the OR of the two flags above, recomputed by RunDebugCommand; it alone decides whether
// OnUpdate makes the second, debug walk.
bool g_DrawDebugPolygons = false;

const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Node outlines are the quads of sprites; any other outline clips to its bounds.
Quad QuadOf(const PolygonF& polygon) {
    const KXVector<VertexPoint>& points = polygon.GetPoints();
    if (points.size() != 4) return Quad(polygon.GetBounds());
    Quad quad;
    for (int32_t i = 0; i < 4; ++i) quad.EditPoint(i) = points[i];
    quad.SetDirty();
    return quad;
}

void DrawLines(Graphics& graphics, const float (*lines)[4], int32_t count) {
    for (int32_t i = 0; i < count; ++i) graphics.DrawLine(lines[i][0], lines[i][1], lines[i][2], lines[i][3]);
}

}  // namespace

TaskRender::TaskRender(const boost::shared_ptr<Renderer>& renderer, GameNode* gameTree)
    : m_GameTree(gameTree), m_Renderer(renderer) {}

TaskRender::~TaskRender() {
    if (m_Overlay) m_Overlay->GetMessageSender().RemoveMessageListener(this);
}

void TaskRender::SetOverlay(const boost::shared_ptr<iOverlay>& overlay) {
    // The old overlay's sender is left first and its pending release is dropped, so the task
    // listens to one overlay at a time.
    if (m_Overlay) m_Overlay->GetMessageSender().RemoveMessageListener(this);
    m_Overlay = overlay;
    m_ReleaseOverlay = false;
    if (!m_Overlay) return;
    const boost::shared_ptr<iMessageListener> self = boost::dynamic_pointer_cast<iMessageListener>(shared_from_this());
    m_Overlay->GetMessageSender().AddMessageListener(self);
}

void TaskRender::OnUpdate(int elapsedMs) {
    if (m_Overlay) {
        m_Overlay->Update(elapsedMs);
        // While the overlay covers the screen and no release is pending, the whole frame is
        // skipped: no statistics, no drawing, no flip.
        if (!m_ReleaseOverlay && m_Overlay->IsCoveringScreen()) return;
    }
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    // Without a renderer nothing is drawn, and a pending overlay release also waits for a later
    // frame.
    if (!renderer) return;
    // Logs the statistics gathered since the last reset, then zeroes them for this frame.
    renderer->LogStatistics();
    renderer->ResetFrameStatistics();
    if (renderer->IsDeviceLost()) {
        // One reset is tried per frame; if the device stays lost, the next frame tries again.
        renderer->Reset();
        // Nothing can be drawn until the device is back.
        if (renderer->IsDeviceLost()) return;
    }
    const boost::shared_ptr<Graphics> graphics = renderer->GetMainGraphics();
    KX2_ASSERT(graphics != NULL, "");
    if (graphics) {
        graphics->BeginBatch();
        if (m_GameTree) {
            RenderNode(this, m_GameTree.get(), *graphics, &DefaultValidGameNodeFunc, &DefaultRenderFunc);
            // The debug walk runs after the whole tree, so outlines and markers lie on top of
            // every node.
            if (g_DrawDebugPolygons) {
                RenderNode(this, m_GameTree.get(), *graphics, &DefaultValidGameNodeFunc, &DebugRectRenderFunc);
            }
        }
        // Only a batch that ends with true clears the menu's debug text and is flipped to the
        // screen.
        if (graphics->EndBatch()) {
            if (m_DebugMenu != nullptr) m_DebugMenu->ClearDebugText();
            renderer->Flip();
        }
    }
    // The release asked for by the overlay's message happens here, after this frame, and the task
    // stops listening to that overlay.
    if (m_ReleaseOverlay && m_Overlay) {
        m_Overlay->Release();
        m_Overlay->GetMessageSender().RemoveMessageListener(this);
        m_Overlay.reset();
        m_ReleaseOverlay = false;
    }
}

void TaskRender::OnMessage(const Message& message) {
    switch (message.m_Id) {
        // These window changes mark the device lost, so the next OnUpdate resets it before
        // drawing.
        case MSG_FULLSCREEN_CHANGED:
        case MSG_RESTORED:
        case MSG_CURSOR_CHANGED:
            if (const boost::shared_ptr<Renderer> renderer = m_Renderer.lock()) renderer->SetDeviceLost();
            break;
        case MSG_DEVICE_LOST: {
            const boost::shared_ptr<TemplateMessageData<void*>> data = message.GetData<TemplateMessageData<void*>>();
            // The payload must be the current overlay; messages about any other are ignored. Only
            // a flag is set here.
            if (data && data->m_Value == m_Overlay.get()) m_ReleaseOverlay = true;
            break;
        }
        default:
            break;
    }
}

void TaskRender::SetDebugMenu(DebugMenu* debugMenu) {
    m_DebugMenu = debugMenu;
    DebugMenuItem* page = debugMenu != nullptr ? debugMenu->FindItem("RENDER") : nullptr;
    // The menu pointer is kept even without a RENDER page, so OnUpdate still clears its debug
    // text.
    if (page == nullptr) return;
    const DebugMenuEntry entries[] = {
        {"DEBUGPOLYS", "[D] Toggle Debug Polygons", 'd'},
        {"CLIPPOLYS", "[C] Toggle Clipping Polygons", 'c'},
        {"HIDEPOLYS", "[H] Hide Debug Polygons", 'h'},
    };
    debugMenu->AddNewItems(page, this, &TaskRender::OnDebugMenuCommand, entries);
}

int TaskRender::OnDebugMenuCommand(BaseObject* target, BaseObject* item) {
    auto* task = safe_cast<TaskRender*>(target);
    DebugMenuItem* chosen = safe_cast<DebugMenuItem*>(item);
    if (task == nullptr || chosen == nullptr) return 0;
    const std::string text = task->RunDebugCommand(chosen->GetName());
    if (text.empty()) return 0;
    if (task->m_DebugMenu != nullptr) task->m_DebugMenu->ShowMessage(text, 2000);
    chosen->m_Handled = true;
    return 0;
}

std::string TaskRender::RunDebugCommand(const std::string& command) {
    std::string text;
    if (command == "DEBUGPOLYS") {
        g_DrawSourcePolygons = !g_DrawSourcePolygons;
        text = std::string("Draw Source Polygons = ") + (g_DrawSourcePolygons ? "on" : "off");
    } else if (command == "CLIPPOLYS") {
        g_DrawClipPolygons = !g_DrawClipPolygons;
        text = std::string("Draw Clipping Polygons = ") + (g_DrawClipPolygons ? "on" : "off");
    } else if (command == "HIDEPOLYS") {
        g_DrawSourcePolygons = false;
        g_DrawClipPolygons = false;
        text = "Disabled Drawing Debug Polygons";
    } else {
        // Unknown commands return here, before the combined flag is recomputed, and leave every
        // flag unchanged.
        return text;
    }
    g_DrawDebugPolygons = g_DrawSourcePolygons || g_DrawClipPolygons;
    return text;
}

bool TaskRender::IsDrawingSourcePolygons() { return g_DrawSourcePolygons; }
bool TaskRender::IsDrawingClipPolygons() { return g_DrawClipPolygons; }
bool TaskRender::IsDrawingDebugPolygons() { return g_DrawDebugPolygons; }

void TaskRender::RenderNode(TaskRender* context, GameNode* node, Graphics& graphics, ValidNodeFunc valid,
                            RenderFunc render) {
    // The break node is cleared before the validity test, so reaching it counts even if it is
    // hidden or obsolete.
    if (context && context->m_BreakNode == node) context->m_BreakNode = nullptr;
    // An invalid node skips its whole subtree.
    if (!valid(node)) return;
    const boost::shared_ptr<PolygonF>& outline = node->GetShape();
    const bool clipped = outline && !outline->IsEmpty();
    // The clip wraps the node's own drawing and all its descendants, and is popped at the end.
    if (clipped) graphics.PushClipPolygon(QuadOf(*outline));
    render(context, node, graphics);
    // Transform and colour are pushed only for the children; the node draws itself before them and
    // without them.
    if (node->GetFirstChild()) {
        auto* settings = dynamic_cast<GraphicsSettings*>(node);
        bool transformed = false;
        if (settings && settings->HasTransform()) {
            settings->UpdateTransform();
            graphics.PushTransformation(settings->GetLocalToParent());
            transformed = true;
        } else if (std::fabs(node->GetX()) > 0.001f || std::fabs(node->GetY()) > 0.001f) {
            graphics.PushTranslation(node->GetX(), node->GetY());
            transformed = true;
        }
        bool colored = false;
        if (settings) {
            const Color& color = settings->GetColor();
            const bool colorChildren = settings->HasFlag(kGraphicsFlag_ColorChildren);
            const bool alphaChildren = settings->HasFlag(kGraphicsFlag_AlphaChildren);
            // Each push is skipped when it would change nothing: with only the colour flag, a
            // colour of (1, 1, 1, 0.5) pushes nothing, since alpha is not inherited then.
            if (colorChildren && alphaChildren && color != kWhite) {
                graphics.PushColor(color);
                colored = true;
            } else if (colorChildren && !alphaChildren && (color.r != 1.0f || color.g != 1.0f || color.b != 1.0f)) {
                graphics.PushColorRGB(color.r, color.g, color.b);
                colored = true;
            } else if (!colorChildren && alphaChildren && color.a != 1.0f) {
                graphics.PushAlpha(color.a);
                colored = true;
            }
        }
        // Held while it draws: a node's drawing may unlink nodes.
        for (SmartPtr<GameNode> child(node->GetFirstChild()); child; child = child->GetSibling())
            RenderNode(context, child.get(), graphics, valid, render);
        if (colored) graphics.PopColor();
        if (transformed) graphics.PopTransformation();
    }
    if (clipped) graphics.PopClip();
}

bool TaskRender::DefaultValidGameNodeFunc(GameNode* node) {
    KX2_ASSERT(node, "");
    return node && node->IsVisible() && !node->IsObsolete();
}

void TaskRender::DefaultRenderFunc(TaskRender*, GameNode* node, Graphics& graphics) {
    KX2_ASSERT(node, "");
    if (node) node->Render(graphics);
}

void TaskRender::DebugRectRenderFunc(TaskRender*, GameNode* node, Graphics& graphics) {
    KX2_ASSERT(node, "");
    if (!node) return;
    const boost::shared_ptr<PolygonF>& outline = node->GetShape();
    // The clip outline is drawn from reset settings, which are marked dirty afterwards so the next
    // draw reapplies its own.
    if (g_DrawClipPolygons && outline && !outline->IsEmpty()) {
        graphics.ResetSettings();
        graphics.SetShape(boost::shared_ptr<Quad>(new Quad(QuadOf(*outline))));
        graphics.SetColor(Color(0.5f, 0.0f, 1.0f, 0.0f));
        graphics.DrawOutline();
        graphics.SetSettingsDirty(true);
    }
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) return;
    graphics.CopySettings(*sprite);
    graphics.SetShape(sprite->GetQuad());
    graphics.SetBlendMode(0);
    if (g_DrawSourcePolygons) {
        graphics.SetColor(Color(0.5f, 1.0f, 0.0f, 1.0f));
        graphics.DrawOutline();
    }
    graphics.SetColor(Color(0.5f, 1.0f, 1.0f, 1.0f));
    const float ax = sprite->GetAnchorPoint().x;
    const float ay = sprite->GetAnchorPoint().y;
    // For anchor (10, 20): a bar from x 7 to 13, a shaft from y 16 to 23, and head strokes from
    // (10, 16) to (8, 18) and (12, 18).
    const float arrow[][4] = {{ax - 3, ay, ax + 3, ay},
                              {ax, ay - 4, ax, ay + 3},
                              {ax, ay - 4, ax - 2, ay - 2},
                              {ax, ay - 4, ax + 2, ay - 2}};
    DrawLines(graphics, arrow, 4);
    if (!sprite->IsPivotTiedToAnchor()) {
        graphics.SetColor(Color(0.5f, 0.25f, 1.0f, 0.25f));
        const float px = sprite->GetPivotPoint().x;
        const float py = sprite->GetPivotPoint().y;
        const float cross[][4] = {{px - 3, py, px + 3, py}, {px, py - 3, px, py + 3}};
        DrawLines(graphics, cross, 2);
    }
    graphics.SetSettingsDirty(true);
}

}  // namespace KX2
