/*
 * Implements a dialog sprite that owns one root node for its components, reads its setup from
 * property descriptions, sizes and repaints its background through a painter, and moves when
 * pressed and dragged. SetProperties links the component root, rebuilds the components, reads the
 * flags and reads the painter last, so the auto-enlarge flag is settled before minimum sizes are
 * applied. Adding a component walks its subtree and routes unbound commands to
 * HandleCommand_Callback, which passes them to the Lua table's "handleCommand" and then to
 * HandleCommand. Render calls Update first, which recreates the background image when the
 * whole-pixel size changes and repaints it while the painter is dirty.
 */
#include "engine/sprite/Dialog.h"

#include <cmath>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/Renderer.h"
#include "engine/graphics/iRenderTarget.h"
#include "engine/io/DataManager.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"
#include "engine/sprite/AbstractPainter.h"
#include "engine/sprite/AppLookups.h"

namespace KX2 {

namespace {

// Keys read from a PropertyNode description by SetProperties, ReadPainter and Show.
const char* const PROP_WIDTH = "width";
const char* const PROP_HEIGHT = "height";
const char* const PROP_COMPONENTS = "components";
const char* const PROP_MOVABLE = "movable";
const char* const PROP_AUTOENLARGE = "autoenlarge";
const char* const PROP_AUTOCENTER = "autocenter";
const char* const PROP_SOFTWARE = "software";
const char* const PROP_PAINTER = "painter";
const char* const PROP_PAINTERID = "painterid";
const char* const PROP_MINWIDTH = "minwidth";
const char* const PROP_MINHEIGHT = "minheight";
const char* const PROP_BACKGROUND = "background";
const char* const PROP_SECTION = "section";

// Returns an empty pointer when there is no application, so every caller tests the result before
// use.
boost::shared_ptr<ObjectFactory> TheObjectFactory() {
    const Application* application = Application::Instance();
    return application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
}

}  // namespace

// Children input starts off and is only switched on by Show.
Dialog::Dialog(const boost::shared_ptr<SceneManager>& sceneManager)
    : m_SceneManager(sceneManager), m_Components(new GameNode()) {
    m_ChildrenInputActive = false;
    m_Modal = true;
    BindDialogLua();
}

// The component root is released first, then the stored description, the painter and the
// scene-manager link.
Dialog::~Dialog() {
    m_Components = nullptr;
    m_Properties.reset();
    m_Painter.reset();
    m_SceneManager.reset();
}

// Nothing happens when the Lua object is not a table or holds no function under that name.
void Dialog::CallScript(const char* name) {
    LuaVar& table = GetLuaObject();
    if (table.IsTable() && table[name].IsFunction()) table[name].Invoke();
}

// Links the component root under the dialog only while it has no parent, so SetProperties and
// Setup can both call this without linking it twice.
void Dialog::LinkComponents() {
    if (m_Components->GetParent() == nullptr) GameTree::LinkNodeUnder(this, m_Components.get());
}

void Dialog::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Sprite::SetProperties(node);
    LinkComponents();
    m_Properties = node->SharedFromThis();
    // A components vector replaces every existing component and binds their commands; without one
    // the current components stay.
    if (const boost::shared_ptr<PropertyVector> components = node->GetVector(PROP_COMPONENTS)) {
        GameTree::ReleaseChildren(m_Components.get());
        CreateComponents(*components, true);
    }
    // Each flag changes only when its key is present; absent keys keep the current value.
    if (node->HasProperty(PROP_MOVABLE)) m_Movable = node->GetPropertyPtr(PROP_MOVABLE)->AsBool();
    // Goes through the setter so the size is re-applied when the flag changes.
    if (node->HasProperty(PROP_AUTOENLARGE)) SetAutoEnlarge(node->GetPropertyPtr(PROP_AUTOENLARGE)->AsBool());
    if (node->HasProperty(PROP_AUTOCENTER)) m_AutoCenter = node->GetPropertyPtr(PROP_AUTOCENTER)->AsBool();
    if (node->HasProperty(PROP_SOFTWARE)) m_Software = node->GetPropertyPtr(PROP_SOFTWARE)->AsBool();
    // Runs last because ReadPainter reads m_AutoEnlarge, which the autoenlarge key above may just
    // have changed.
    ReadPainter(node);
}

// An inline "painter" node wins; otherwise a "painterid" is looked up as a blueprint in the data
// manager, and no application means no lookup.
void Dialog::ReadPainter(const PropertyNode* node) {
    AbstractProperty* description = node->GetNode(PROP_PAINTER).get();
    if (description == nullptr && node->HasProperty(PROP_PAINTERID)) {
        const Application* application = Application::Instance();
        const boost::shared_ptr<DataManager> data =
            application != nullptr ? application->GetDataManager() : boost::shared_ptr<DataManager>();
        if (data) description = data->GetBlueprint(node->GetString(PROP_PAINTERID));
    }
    // Without a painter the size comes from width and height, so minimum sizes are not expected;
    // recording the current size as requested makes a later SetWidth or SetHeight with that same
    // value a no-op.
    if (description == nullptr) {
        KX2_ASSERT(!node->HasProperty(PROP_MINWIDTH), "");
        KX2_ASSERT(!node->HasProperty(PROP_MINHEIGHT), "");
        m_RequestedWidth = GetWidth();
        m_RequestedHeight = GetHeight();
        return;
    }
    // Dropping the old painter first means a failed or missing factory leaves the dialog with no
    // painter, and any newly created one always passes SetPainter's equality check and is marked
    // dirty.
    m_Painter.reset();
    // A painted dialog takes its size from the painter.
    KX2_ASSERT(!node->HasProperty(PROP_WIDTH), "");
    KX2_ASSERT(!node->HasProperty(PROP_HEIGHT), "");
    const boost::shared_ptr<ObjectFactory> factory = TheObjectFactory();
    if (factory) SetPainter(boost::dynamic_pointer_cast<AbstractPainter>(factory->CreateSharedObject(description)));
    // Minimum sizes apply only with auto-enlarge, and they go through SetWidth and SetHeight so
    // the painter can round them up.
    if (!m_AutoEnlarge) return;
    KX2_ASSERT(node->HasProperty(PROP_MINWIDTH), "");
    if (node->HasProperty(PROP_MINWIDTH)) SetWidth(node->GetPropertyPtr(PROP_MINWIDTH)->AsFloat());
    KX2_ASSERT(node->HasProperty(PROP_MINHEIGHT), "");
    if (node->HasProperty(PROP_MINHEIGHT)) SetHeight(node->GetPropertyPtr(PROP_MINHEIGHT)->AsFloat());
}

// Descriptions the factory cannot build are skipped, and without a factory nothing is created.
void Dialog::CreateComponents(const PropertyVector& descriptions, bool bindCommands) {
    const boost::shared_ptr<ObjectFactory> factory = TheObjectFactory();
    if (!factory) return;
    for (const AbstractPropertyPtr& description : descriptions.GetProperties()) {
        const SmartPtr<GameNode> node = factory->CreateObject(description.get());
        if (node) AddComponent(node.get(), bindCommands);
    }
}

// Restores the same defaults as the member initialisers; requested sizes of -1 make the next
// SetWidth or SetHeight with any real size take effect.
void Dialog::Reset() {
    Sprite::Reset();
    iInputListener::Reset();
    m_DialogState = DIALOG_STATE_NONE;
    m_LastMousePosition = Point_t<float>();
    m_PressPosition = Point_t<float>();
    m_AutoEnlarge = true;
    m_AutoCenter = false;
    m_Movable = false;
    m_Software = true;
    m_RequestedWidth = -1.0f;
    m_RequestedHeight = -1.0f;
    m_CoverColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
    m_Painter.reset();
}

// Compares with the requested width, not the current one, because the painter may have enlarged
// it: corners summing to 22 and edge tiles 8 wide turn a request of 100 into 102, and asking for
// 100 again does nothing.
void Dialog::SetWidth(float w) {
    if (w == m_RequestedWidth) return;
    m_RequestedWidth = w;
    SetSize(m_AutoEnlarge && m_Painter ? m_Painter->AdjustWidth(w) : w, GetHeight());
}

void Dialog::SetHeight(float h) {
    if (h == m_RequestedHeight) return;
    m_RequestedHeight = h;
    SetSize(GetWidth(), m_AutoEnlarge && m_Painter ? m_Painter->AdjustHeight(h) : h);
}

// Calls SetSize with the current width and height; the requested sizes are not passed through the
// painter again here.
void Dialog::SetAutoEnlarge(bool autoEnlarge) {
    if (autoEnlarge == m_AutoEnlarge) return;
    m_AutoEnlarge = autoEnlarge;
    SetSize(GetWidth(), GetHeight());
}

// Passing the current painter again does not mark it dirty.
void Dialog::SetPainter(const boost::shared_ptr<AbstractPainter>& painter) {
    if (painter == m_Painter) return;
    m_Painter = painter;
    if (m_Painter) m_Painter->SetDirty(true);
}

// Components go under the component root, not the dialog itself; binding skips nodes that already
// have a method, so handlers bound earlier survive.
void Dialog::AddComponent(GameNode* node, bool bindCommands) {
    GameTree::LinkNodeUnder(m_Components.get(), node);
    if (!bindCommands) return;
    // Pre-order over the component and everything under it.
    GameNode* current = node;
    // Descends to the first child when there is one; otherwise moves on to the next sibling,
    // climbing as needed.
    while (current != nullptr) {
        iGuiMethod* method = dynamic_cast<iGuiMethod*>(current);
        if (method != nullptr && method->GetMethod() == nullptr) {
            method->SetTargetObject(this);
            method->SetMethod(&Dialog::HandleCommand_Callback);
        }
        if (current->GetFirstChild() != nullptr) {
            current = current->GetFirstChild();
            continue;
        }
        while (current != node && current->GetSibling() == nullptr) current = current->GetParent();
        current = current == node ? nullptr : current->GetSibling();
    }
}

// Components that are not an iGuiMethod are left as they are; this overload keeps the component's
// current target object.
void Dialog::BindComponent(GameNode* component, iGuiMethod::Method handler) {
    KX2_ASSERT(component != 0, "");
    if (iGuiMethod* method = dynamic_cast<iGuiMethod*>(component)) method->SetMethod(handler);
}

void Dialog::BindComponent(GameNode* component, BaseObject* object, iGuiMethod::Method handler) {
    KX2_ASSERT(component != 0, "");
    iGuiMethod* method = dynamic_cast<iGuiMethod*>(component);
    if (method == nullptr) return;
    method->SetTargetObject(object);
    method->SetMethod(handler);
}

// A name that finds no child yields a null component, which trips the assertion in BindComponent.
void Dialog::BindMethodByName(const std::string& name, iGuiMethod::Method handler) {
    BindComponent(GetChild(name, true), handler);
}

void Dialog::BindComponentByName(const std::string& name, BaseObject* object, iGuiMethod::Method handler) {
    BindComponent(GetChild(name, true), object, handler);
}

// Returns 0 in every case; a target that is not a Dialog or a sender that is not a Sprite is
// ignored.
int Dialog::HandleCommand_Callback(BaseObject* target, BaseObject* sender) {
    Dialog* dialog = dynamic_cast<Dialog*>(target);
    if (dialog == nullptr) return 0;
    Sprite* actionSprite = dynamic_cast<Sprite*>(sender);
    KX2_ASSERT(actionSprite, "");
    if (actionSprite == nullptr) return 0;
    // An empty command falls back to the sender's name, so a sprite named "ok" with no command
    // sends "ok".
    const std::string command =
        actionSprite->GetCommand().empty() ? actionSprite->GetName() : actionSprite->GetCommand();
    LuaVar& table = dialog->GetLuaObject();
    if (table.IsTable() && table["handleCommand"].IsFunction()) table["handleCommand"].Invoke(command, actionSprite);
    // The Lua handler runs first, then the C++ HandleCommand with the same string.
    dialog->HandleCommand(command, 0);
    return 0;
}

void Dialog::Show() {
    LuaVar& table = GetLuaObject();
    // The background stored by Setup is applied first; a description's background, when it also
    // has a section, overrides it.
    if (table.IsTable() && table["__background"].IsString()) {
        SetImage(LookUpImage(static_cast<std::string>(table["__background"])));
    }
    if (m_Properties && m_Properties->HasProperty(PROP_BACKGROUND) && m_Properties->HasProperty(PROP_SECTION)) {
        SetImage(LookUpImage(m_Properties->GetString(PROP_BACKGROUND), m_Properties->GetString(PROP_SECTION)));
    }
    const Application* application = Application::Instance();
    const boost::shared_ptr<GameWindow> window =
        application != nullptr ? application->GetGameWindow() : boost::shared_ptr<GameWindow>();
    // Centring floors the offset to whole pixels: a window 800 wide and a dialog 301 wide give
    // floor(249.5) = 249.
    if (m_AutoCenter && window) {
        SetPosition(std::floor((static_cast<float>(window->GetWidth()) - GetWidth()) * 0.5f),
                    std::floor((static_cast<float>(window->GetHeight()) - GetHeight()) * 0.5f));
    }
    // Order: children input on, then the Lua onShow, then the OnShow override.
    SetChildrenInputActive(true);
    CallScript("onShow");
    OnShow();
}

// Mirrors Show: children input off first, then onHide and OnHide.
void Dialog::Hide() {
    SetChildrenInputActive(false);
    CallScript("onHide");
    OnHide();
}

// Without a painter the image is never touched; an existing image with no frame or a zero-sized
// first frame is reported and left alone.
void Dialog::Update() {
    if (!m_Painter) return;
    boost::shared_ptr<ImageFrame> frame =
        m_Image && m_Image->GetFrameCount() > 0 ? m_Image->GetFirstFrame() : boost::shared_ptr<ImageFrame>();
    if (m_Image && (!frame || frame->GetWidth() == 0 || frame->GetHeight() == 0)) {
        KX2_ERROR("Image without a frame or with a dimension of 0.");
        return;
    }
    // Whole pixels: a size of 100.5 keeps its 100-pixel background.
    const int32_t width = static_cast<int32_t>(GetWidth());
    const int32_t height = static_cast<int32_t>(GetHeight());
    // A missing frame or one of a different whole-pixel size is replaced; no renderer, or a width
    // or height of 0 or less, leaves the image as it is.
    if (!frame || frame->GetWidth() != width || frame->GetHeight() != height) {
        const Application* application = Application::Instance();
        const boost::shared_ptr<Renderer> renderer =
            application != nullptr ? application->GetRenderer() : boost::shared_ptr<Renderer>();
        if (!renderer || width <= 0 || height <= 0) return;
        // The software flag chooses a managed image over an unmanaged one.
        SetImage(m_Software ? renderer->CreateImageManaged("Dialog background", width, height)
                            : renderer->CreateImageUnmanaged("Dialog background", width, height));
        // A new image is blank, so the painter is marked dirty and the frame is read again from
        // the new image.
        m_Painter->SetDirty(true);
        frame = m_Image && m_Image->GetFrameCount() > 0 ? m_Image->GetFirstFrame() : boost::shared_ptr<ImageFrame>();
    }
    // Painting only while dirty keeps an unchanged dialog from being repainted on every frame.
    if (m_Painter->IsDirty() && frame) m_Painter->Paint(frame);
}

void Dialog::Render(Graphics& graphics) {
    Update();
    // A cover alpha of 0 skips the cover; otherwise the whole render target is filled under an
    // identity transform, so the cover ignores the dialog's position, with alpha scaled by the
    // sprite's: 0.5 and 0.6 give 0.3.
    if (m_CoverColor.a > 0.0f) {
        graphics.ResetSettings();
        Color cover = m_CoverColor;
        cover.a = GetAlpha() * m_CoverColor.a;
        graphics.SetColor(cover);
        graphics.PushTransformation(Matrix3x3::IdentityMatrix);
        const boost::shared_ptr<iRenderTarget>& target = graphics.GetRenderTarget();
        if (target) {
            graphics.FillRect(RectF(0.0f, 0.0f, static_cast<float>(target->GetTargetWidth()),
                                    static_cast<float>(target->GetTargetHeight())));
        }
        graphics.PopTransformation();
        // The cover fill changed the graphics settings, so they are marked dirty before
        // Sprite::Render draws.
        graphics.SetSettingsDirty(true);
    }
    Sprite::Render(graphics);
}

// A press inside is consumed even on a fixed dialog, but only a movable one records it.
bool Dialog::OnMouseLeftDown(const MouseMessageData& data) {
    if (!IsInside(data.m_X, data.m_Y)) return false;
    if (m_Movable) {
        m_DialogState = DIALOG_STATE_PRESSED;
        m_PressPosition = Point_t<float>(data.m_X, data.m_Y);
        m_LastMousePosition = m_PressPosition;
    }
    return true;
}

bool Dialog::OnMouseMove(const MouseMessageData& data) {
    if (m_DialogState == DIALOG_STATE_PRESSED) {
        const float dx = data.m_X - m_PressPosition.x;
        const float dy = data.m_Y - m_PressPosition.y;
        // With a squared threshold of 18, a move of 3 by 3 (18) stays a press, while 4 by 3 (25)
        // starts a drag.
        if (dx * dx + dy * dy > kDragThresholdSquared) {
            // While dragging, children input stays off until the button is released.
            SetChildrenInputActive(false);
            m_DialogState = DIALOG_STATE_DRAGGING;
        }
    }
    if (m_DialogState == DIALOG_STATE_DRAGGING) {
        // Moves by the change since the last event; the first dragging step covers the whole
        // distance from the press, so the threshold distance is not lost.
        SetPosition(GetX() + data.m_X - m_LastMousePosition.x, GetY() + data.m_Y - m_LastMousePosition.y);
        m_LastMousePosition = Point_t<float>(data.m_X, data.m_Y);
    }
    // Moves are never consumed, so other listeners still see them.
    return false;
}

// A press without a drag is consumed only when released inside; ending a drag turns children input
// back on and is consumed; with no press the release passes on.
bool Dialog::OnMouseLeftUp(const MouseMessageData& data) {
    switch (m_DialogState) {
        case DIALOG_STATE_PRESSED:
            m_DialogState = DIALOG_STATE_NONE;
            return IsInside(data.m_X, data.m_Y);
        case DIALOG_STATE_DRAGGING:
            m_DialogState = DIALOG_STATE_NONE;
            SetChildrenInputActive(true);
            return true;
        case DIALOG_STATE_NONE:
            return false;
        default:
            KX2_ASSERT(m_DialogState == DIALOG_STATE_NONE, "");
            return false;
    }
}

// Only the drag state is cleared; children input is not changed here.
void Dialog::CancelInput() { m_DialogState = DIALOG_STATE_NONE; }

}  // namespace KX2
