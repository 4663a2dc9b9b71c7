/*
 * Implements a game-tree node's base behaviour: its properties, its position as a plain
 * translation from its parent, and the matrix walks that turn local points into root-space points
 * and back. Descriptions from property files set only the keys they contain and replace the
 * children outright. The base node draws nothing, has no shape, contains no point and ignores
 * commands and updates, leaving these to subclasses. Destruction expects the node already
 * unlinked, then releases its children, cancels its animations and clears its script box.
 */
#include "engine/framework/GameNode.h"

#include <cfloat>
#include <cmath>

#include "engine/core/StringHelpers.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/AnimTreeCalls.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"

namespace KX2 {

namespace {

// Offsets within this of 0 on both axes count as no translation at all.
constexpr float kPositionEpsilon = 0.001f;

bool IsNearOrigin(float x, float y) {
    return std::fabs(x) <= kPositionEpsilon && std::fabs(y) <= kPositionEpsilon;
}

}  // namespace

GameNode::GameNode(const std::string& name) : m_Name(name) {
    InitializeLua(this, boost::shared_ptr<LuaState>());
}

GameNode::~GameNode() {
    // The node must already be unlinked from its parent and siblings when it is destroyed.
    KX2_ASSERT(m_Parent == 0, "");
    KX2_ASSERT(m_Sibling == 0, "");
    GameTree::ReleaseChildren(this);
    CancelNodeAnimations(this);
    ClearBox();
}

void GameNode::SetProperties(PropertyNode* desc) {
    if (desc == nullptr) return;
    if (desc->HasProperty("name")) m_Name = desc->GetString("name");
    // The tag arrives as a string and is parsed to an integer.
    if (desc->HasProperty("tag")) SetTag(StringToInt(desc->GetString("tag")));
    if (AbstractProperty* x = desc->GetPropertyPtr("x")) SetX(x->AsFloat());
    if (AbstractProperty* y = desc->GetPropertyPtr("y")) SetY(y->AsFloat());
    if (AbstractProperty* suspended = desc->GetPropertyPtr("suspended")) {
        m_Suspended = suspended->AsBool();
    }
    if (AbstractProperty* visible = desc->GetPropertyPtr("visible")) SetVisible(visible->AsBool());
    const boost::shared_ptr<PropertyVector> children = desc->GetVector("children");
    // A present list replaces every existing child, unlike Setup, which appends.
    if (children) ReplaceChildrenFrom(*children);
}

void GameNode::ReplaceChildrenFrom(const PropertyVector& children) {
    // Old children go first, so even without a factory the node ends up with none.
    GameTree::ReleaseChildren(this);
    Application* application = Application::Instance();
    const boost::shared_ptr<ObjectFactory> factory =
        application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
    if (!factory) return;
    for (const AbstractPropertyPtr& element : children.GetProperties()) {
        // Entries that are not property nodes are skipped, as are those the factory cannot create.
        if (!element || !element->IsType(PROPERTY_NODE)) continue;
        const SmartPtr<GameNode> node = factory->CreateObject(element.get());
        if (node) GameTree::LinkNodeUnder(this, node.get());
    }
}

// Resets the own fields only; children, links and the script box stay.
void GameNode::Reset() {
    m_Name.clear();
    m_X = 0.0f;
    m_Y = 0.0f;
    m_Tag = 0;
    m_Obsolete = false;
    m_Suspended = false;
    m_Visible = true;
}

const boost::shared_ptr<PolygonF>& GameNode::GetShape() {
    // One shared null pointer, so a reference can be returned.
    static const boost::shared_ptr<PolygonF> noShape;
    return noShape;
}

void GameNode::Render(Graphics& graphics) { static_cast<void>(graphics); }

void GameNode::SetPosition(float x, float y) {
    SetX(x);
    SetY(y);
}

Point_t<float> GameNode::GetPosition() const { return Point_t<float>(GetX(), GetY()); }

Point_t<float> GameNode::GlobalToLocal(float x, float y) const {
    Matrix3x3 matrix;
    // When no step on the way contributes, the point comes back unchanged.
    if (BuildToLocalTransformation(true, this, matrix, nullptr)) matrix.MapPoint(x, y);
    return Point_t<float>(x, y);
}

bool GameNode::GetParentToLocalTransformation(Matrix3x3& matrix) const {
    const float x = GetX();
    const float y = GetY();
    // False lets callers skip a multiplication; the matrix stays as passed.
    if (IsNearOrigin(x, y)) return false;
    matrix.MakeTranslationMatrix(-x, -y);
    return true;
}

Point_t<float> GameNode::LocalToGlobal(float x, float y) const {
    Matrix3x3 matrix;
    if (BuildToGlobalTransformation(true, this, matrix, nullptr)) matrix.MapPoint(x, y);
    return Point_t<float>(x, y);
}

bool GameNode::GetLocalToParentTransformation(Matrix3x3& matrix) const {
    const float x = GetX();
    const float y = GetY();
    if (IsNearOrigin(x, y)) return false;
    matrix.MakeTranslationMatrix(x, y);
    return true;
}

RectF GameNode::GetBoundingBox(const Matrix3x3& m) {
    static_cast<void>(m);
    // An empty box: its minimum is FLT_MAX and its maximum -FLT_MAX on both axes.
    return RectF(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
}

bool GameNode::IsInside(float x, float y) {
    static_cast<void>(x);
    static_cast<void>(y);
    return false;
}

void GameNode::HandleCommand(const std::string& command, int value) {
    static_cast<void>(command);
    static_cast<void>(value);
}

void GameNode::Update(int elapsedMs) { static_cast<void>(elapsedMs); }

std::string GameNode::ToString() const {
    if (m_Name.empty()) return ToStringable::ToString();
    return ToStringable::ToString() + "\"" + m_Name + "\"; ";
}

std::string GameNode::ToLuaString() const {
    if (m_Name.empty()) return ToStringable::ToLuaString();
    return ToStringable::ToLuaString() + " \"" + m_Name + "\"";
}

GameNode* GameNode::GetChild(const std::string& name, bool recursive) const {
    for (GameNode* child = m_FirstChild; child != nullptr; child = child->m_Sibling) {
        if (child->m_Obsolete) continue;
        if (child->m_Name == name) return child;
        if (!recursive) continue;
        if (GameNode* found = child->GetChild(name, true)) return found;
    }
    return nullptr;
}

float GameNode::GetGlobalX() const { return GetGlobalPosition().x; }

float GameNode::GetGlobalY() const { return GetGlobalPosition().y; }

Point_t<float> GameNode::GetGlobalPosition() const {
    Matrix3x3 matrix;
    BuildToGlobalTransformation(true, this, matrix, nullptr);
    // Reads the translation entries of the accumulated matrix.
    return Point_t<float>(matrix.m02, matrix.m12);
}

bool GameNode::BuildToGlobalTransformation(bool includeSelf, const GameNode* node,
                                           Matrix3x3& matrix, const GameNode* upTo) {
    if (!includeSelf && node == upTo) {
        // The error is reported, but the walk still runs.
        KX2_ERROR("Calculating a matrix to yourself excluding yourself makes no sense.");
    }
    if (node == nullptr) return false;
    bool contributed = false;
    // Excluding self starts at the parent; the walk stops at upTo, which contributes nothing.
    for (const GameNode* current = includeSelf ? node : node->m_Parent;
         current != nullptr && current != upTo; current = current->m_Parent) {
        Matrix3x3 step;
        if (!current->GetLocalToParentTransformation(step)) continue;
        // Each higher step is multiplied on the left, so a child at x 5 under a parent at x 10
        // gives a translation of 15.
        matrix = step * matrix;
        contributed = true;
    }
    // False when every step was near identity, leaving matrix untouched.
    return contributed;
}

bool GameNode::BuildToLocalTransformation(bool includeSelf, const GameNode* node,
                                          Matrix3x3& matrix, const GameNode* upTo) {
    if (!includeSelf && node == upTo) {
        KX2_ERROR("Calculating a matrix to yourself excluding yourself makes no sense.");
    }
    if (node == nullptr) return false;
    bool contributed = false;
    for (const GameNode* current = includeSelf ? node : node->m_Parent;
         current != nullptr && current != upTo; current = current->m_Parent) {
        Matrix3x3 step;
        if (!current->GetParentToLocalTransformation(step)) continue;
        // Steps are multiplied on the right, the reverse order of the global walk, so the product
        // is that walk's inverse.
        matrix *= step;
        contributed = true;
    }
    return contributed;
}


}  // namespace KX2
