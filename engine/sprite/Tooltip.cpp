/*
 * Each frame, OnUpdate walks the game tree under a weakly held root, using the position
 * OnMouseMove last stored, to find the node whose tooltip should show. When that node differs from
 * the one shown before, the label text is set and both countdowns restart. When the show countdown
 * reaches zero, PlaceRenderer sets the label's position once, and the remove countdown then runs
 * only while the label is visible. The renderer is linked hidden under the root, and a replaced or
 * destroyed one is marked obsolete instead of being unlinked.
 */
#include "engine/sprite/Tooltip.h"

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/Dialog.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

namespace {

// Keys of a property node; Setup also accepts the camel-case spellings of the two delays.
const char* const PROP_RENDERER = "renderer";
const char* const PROP_SHOWDELAY = "showdelay";
const char* const PROP_REMOVEDELAY = "removedelay";

// Below the mouse, or beside it near the bottom edge.
const float kBelowMouse = 24.0f;
const float kBesideMouse = 16.0f;
// Added to the label's width and height, so it keeps a small gap from the window's right and
// bottom edges.
const float kMargin = 3.0f;

// Gives an empty pointer when there is no application, and callers then create no renderer.
boost::shared_ptr<ObjectFactory> TheObjectFactory() {
    const Application* application = Application::Instance();
    return application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
}

}  // namespace

Tooltip::Tooltip(const SmartPtr<GameNode>& root) : m_Root(root) {}

Tooltip::~Tooltip() {
    if (m_Renderer) m_Renderer->SetObsolete(true);
}

void Tooltip::SetRenderer(const SmartPtr<Sprite>& renderer) {
    // Passing the current renderer again would otherwise mark it obsolete and then link it again.
    if (renderer == m_Renderer) return;
    if (m_Renderer) m_Renderer->SetObsolete(true);
    m_Renderer = renderer;
    AttachRenderer();
}

void Tooltip::AttachRenderer() {
    const SmartPtr<GameNode> root = m_Root.Lock();
    // Does nothing until both a live root and a renderer exist; OnStart and SetRenderer both call
    // this.
    if (!root || !m_Renderer) return;
    m_Renderer->SetVisible(false);
    GameTree::LinkNodeUnder(root.get(), m_Renderer.get());
}

void Tooltip::OnStart() { AttachRenderer(); }

void Tooltip::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    if (node->HasProperty(PROP_RENDERER)) {
        const boost::shared_ptr<ObjectFactory> factory = TheObjectFactory();
        const boost::shared_ptr<PropertyNode> renderer = node->GetNode(PROP_RENDERER);
        // A renderer is created only when the factory and the child node both exist; otherwise the
        // current one stays.
        if (factory && renderer) SetRenderer(safe_dynamic_cast<Sprite>(factory->CreateObject(renderer.get())));
    }
    // Both delays are milliseconds, since OnUpdate subtracts elapsed milliseconds from them; keys
    // that are absent keep 1000 and 10000.
    if (node->HasProperty(PROP_SHOWDELAY)) m_ShowDelay = node->GetPropertyPtr(PROP_SHOWDELAY)->AsInt();
    if (node->HasProperty(PROP_REMOVEDELAY)) m_RemoveDelay = node->GetPropertyPtr(PROP_REMOVEDELAY)->AsInt();
}

void Tooltip::Setup(const LuaVar& desc) {
    // The base setup runs even when the description is not a table.
    iInputListener::Setup(desc);
    if (!desc.IsTable()) return;
    const LuaVar renderer = desc.QueryVar("renderer");
    const boost::shared_ptr<ObjectFactory> factory = TheObjectFactory();
    if (renderer.IsTable() && factory) SetRenderer(safe_dynamic_cast<Sprite>(factory->CreateObject(renderer)));
    desc.QueryKey("showdelay|showDelay", m_ShowDelay);
    desc.QueryKey("removedelay|removeDelay", m_RemoveDelay);
}

bool Tooltip::OnMouseMove(const MouseMessageData& data) {
    m_MouseX = data.m_X;
    m_MouseY = data.m_Y;
    // Only records the position; every move returns false.
    return false;
}

void Tooltip::FindTooltipNode(GameNode* node) {
    // A hidden or obsolete node is pruned together with its whole subtree.
    if (node->IsObsolete() || !node->IsVisible()) return;
    const bool dialog = dynamic_cast<Dialog*>(node) != nullptr;
    Sprite* sprite = node->HasTooltip() ? dynamic_cast<Sprite*>(node) : nullptr;
    // The walk is depth first, parent before children, so later matches win: a child with a
    // tooltip overrides its parent. A visible dialog reached later clears an earlier match
    // wherever the mouse is, unless a node inside it matches afterwards.
    if (sprite != nullptr && sprite->IsInside(m_MouseX, m_MouseY)) {
        m_HoverNode = node;
    } else if (dialog) {
        m_HoverNode.Reset();
    }
    for (GameNode* child = node->GetFirstChild(); child != nullptr; child = child->GetSibling()) {
        FindTooltipNode(child);
    }
}

void Tooltip::HideRenderer() {
    // Callers check m_Renderer first; forgetting the node makes the show delay start over when the
    // mouse comes back.
    m_Renderer->SetVisible(false);
    m_CurrentNode.Reset();
}

void Tooltip::OnUpdate(int elapsedMs) {
    if (!m_Renderer) {
        m_CurrentNode.Reset();
        return;
    }
    const SmartPtr<GameNode> root = m_Root.Lock();
    if (!root) {
        HideRenderer();
        return;
    }
    // Cleared every frame, so a match from an earlier frame never survives.
    m_HoverNode.Reset();
    FindTooltipNode(root.get());
    const SmartPtr<GameNode> found = m_HoverNode.Lock();
    Sprite* sprite = found ? dynamic_cast<Sprite*>(found.get()) : nullptr;
    // The weak hover pointer may have expired, or the node may not be a sprite.
    if (sprite == nullptr || !sprite->HasTooltip()) {
        HideRenderer();
        return;
    }
    // A new node restarts both timers and sets the text once; the same node keeps counting down.
    if (found != m_CurrentNode.Lock()) {
        m_CurrentNode = found;
        m_ShowCountdown = m_ShowDelay;
        m_RemainingTime = m_RemoveDelay;
        m_Renderer->SetTooltip(sprite->GetTooltip()->GetString());
        // Without a delay the text shows at once, where the mouse is.
        if (m_ShowCountdown <= 0) PlaceRenderer();
    } else if (m_ShowCountdown > 0) {
        // With a 1000 ms delay and 16 ms frames, the countdown reaches -8 after 63 frames and the
        // label is placed at that moment's mouse position; it does not follow the mouse
        // afterwards.
        m_ShowCountdown -= elapsedMs;
        if (m_ShowCountdown <= 0) PlaceRenderer();
    }
    // The remaining time falls only while the label is visible. Once it reaches zero, the label
    // stays hidden until the mouse moves to another node and back.
    const bool visible = m_ShowCountdown <= 0 && m_RemainingTime > 0;
    m_Renderer->SetVisible(visible);
    if (visible) m_RemainingTime -= elapsedMs;
}

void Tooltip::PlaceRenderer() {
    const float w = m_Renderer->GetWidth() + kMargin;
    const float h = m_Renderer->GetHeight() + kMargin;
    float x = m_MouseX;
    float y = m_MouseY + kBelowMouse;
    const Application* application = Application::Instance();
    const boost::shared_ptr<GameWindow> window =
        application != nullptr ? application->GetGameWindow() : boost::shared_ptr<GameWindow>();
    // Without a window, the label simply sits below the mouse.
    if (window) {
        const float windowWidth = static_cast<float>(window->GetWidth());
        const float windowHeight = static_cast<float>(window->GetHeight());
        bool aside = false;
        // Example: window height 600, mouse y 580, h 43: 604 > 600, so the label moves 16 right to
        // y 580; 623 > 600 clamps y to 557.
        if (y + h > windowHeight) {
            x += kBesideMouse;
            y = m_MouseY;
            if (y + h > windowHeight) y = windowHeight - h;
            aside = true;
        }
        // Beside the mouse, the label flips to its left with 2 extra pixels; below it, the label
        // is clamped to the right edge. Example: width 800, mouse x 700, w 153 gives 647 below,
        // 545 beside.
        if (x + w > windowWidth) x = aside ? m_MouseX - w - 2.0f : windowWidth - w;
    }
    m_Renderer->SetPosition(x, y);
}

}  // namespace KX2
