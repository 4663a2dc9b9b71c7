/*
 * Keeps GameNode objects in a tree of intrusive singly linked child lists (parent, first child,
 * next sibling) and does every relink, release and purge on it. Each link call first checks the
 * request with CanLinkUnder or CanLinkBeside, then PrepareNodeForInsertion takes the node out of
 * its current place (or takes a count on a parentless one), and only then splices it in. A node
 * moved within the tree keeps the count it already had. Purge walks depth first, unlinking
 * obsolete nodes and dropping the count the tree held on each.
 */
#include "engine/framework/GameTree.h"

#include "engine/core/Platform.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/DebugMenu.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

GameTree::GameTree(const boost::shared_ptr<LuaState>& lua) : GameNode(std::string()) {
    if (lua) lua->GetGlobal("gameTree") = m_LuaObject;
}

bool GameTree::IsInSubtree(const GameNode* ancestor, const GameNode* node) {
    // Starts at node itself, so IsInSubtree(a, a) is true; a null node gives false.
    for (; node != nullptr; node = node->m_Parent) {
        if (node == ancestor) return true;
    }
    return false;
}

GameNode* GameTree::FindPredecessor(GameNode* node) {
    // Needs a parent; returns null when node is the first child or absent from the list.
    GameNode* previous = node->m_Parent->m_FirstChild;
    while (previous != nullptr && previous->m_Sibling != node) previous = previous->m_Sibling;
    return previous;
}

bool GameTree::PrepareNodeForInsertion(GameNode* node) {
    KX2_ASSERT(node != 0, "");
    if (node == nullptr) return false;
    // Cleared so that a node marked obsolete and then relinked survives the next Purge.
    node->SetObsolete(false);
    if (node->m_Parent == nullptr) {
        // A parentless node holds no tree count yet; a linked one keeps its count while it moves.
        node->AddRef();
    } else if (node->m_Parent->m_FirstChild == node) {
        node->m_Parent->m_FirstChild = node->m_Sibling;
        node->m_Parent = nullptr;
        node->m_Sibling = nullptr;
    } else {
        // A null predecessor means node is missing from its parent's list, so the link stops.
        GameNode* prevChild = FindPredecessor(node);
        KX2_ASSERT(prevChild != 0, "");
        if (prevChild == nullptr) return false;
        prevChild->m_Sibling = node->m_Sibling;
        node->m_Parent = nullptr;
        node->m_Sibling = nullptr;
    }
    KX2_ASSERT(node->m_Sibling == 0, "");
    return node->m_Sibling == nullptr;
}

// A node linked below itself would make every walk of the tree loop.
bool GameTree::CanLinkUnder(GameNode* parent, GameNode* node) {
    KX2_ASSERT(parent != 0, "");
    KX2_ASSERT(node != 0, "");
    KX2_ASSERT(node != parent, "");
    if (parent == nullptr || node == nullptr || node == parent) return false;
    KX2_ASSERT(!GameTree::IsInSubtree(node, parent),
               "A node cannot be linked under itself or one of its descendants");
    // Refuses when parent lies below node: linking A under its grandchild C climbs from C to A.
    return !GameTree::IsInSubtree(node, parent);
}

void GameTree::LinkNodeUnder(GameNode* parent, GameNode* node) {
    // Checks run before PrepareNodeForInsertion, so a refused link leaves the node in place with
    // its count unchanged.
    if (!CanLinkUnder(parent, node) || !PrepareNodeForInsertion(node)) return;
    node->m_Parent = parent;
    if (parent->m_FirstChild == nullptr) {
        parent->m_FirstChild = node;
    } else {
        // Appending walks the whole child list, linear in the number of children.
        GameNode* last = parent->m_FirstChild;
        while (last->m_Sibling != nullptr) last = last->m_Sibling;
        last->m_Sibling = node;
    }
    node->SetObsolete(false);
}

void GameTree::LinkNodeUnderAtFront(GameNode* parent, GameNode* node) {
    if (!CanLinkUnder(parent, node) || !PrepareNodeForInsertion(node)) return;
    node->m_Parent = parent;
    // Works on an empty list as well: the new head's sibling is then null.
    node->m_Sibling = parent->m_FirstChild;
    parent->m_FirstChild = node;
    node->SetObsolete(false);
}

// The checks shared by LinkNodeAfter and LinkNodeBefore.
bool GameTree::CanLinkBeside(GameNode* sibling, GameNode* node) {
    KX2_ASSERT(sibling != 0, "");
    KX2_ASSERT(node != 0, "");
    KX2_ASSERT(node != sibling, "");
    if (sibling == nullptr || node == nullptr || node == sibling) return false;
    KX2_ASSERT(sibling->m_Parent != 0, "");
    KX2_ASSERT(node->m_Sibling == 0 || node->m_Parent != 0, "");
    // A node without a parent, such as the root, can have no siblings.
    if (sibling->m_Parent == nullptr) return false;
    KX2_ASSERT(!GameTree::IsInSubtree(node, sibling->m_Parent),
               "A node cannot be linked under itself or one of its descendants");
    return !GameTree::IsInSubtree(node, sibling->m_Parent);
}

void GameTree::LinkNodeAfter(GameNode* sibling, GameNode* node) {
    if (!CanLinkBeside(sibling, node)) return;
    // Already directly after sibling: returns before anything is unlinked.
    if (sibling->m_Sibling == node) {
        KX2_ASSERT(sibling->m_Parent == node->m_Parent, "");
        return;
    }
    if (!PrepareNodeForInsertion(node)) return;
    node->m_Parent = sibling->m_Parent;
    // Read after PrepareNodeForInsertion, so it reflects the node's removal from its old place.
    node->m_Sibling = sibling->m_Sibling;
    sibling->m_Sibling = node;
    node->SetObsolete(false);
}

void GameTree::LinkNodeBefore(GameNode* sibling, GameNode* node) {
    if (!CanLinkBeside(sibling, node)) return;
    // Being right before sibling already implies the same parent list.
    if (node->m_Sibling == sibling) {
        KX2_ASSERT(sibling->m_Parent == node->m_Parent, "");
        return;
    }
    if (!PrepareNodeForInsertion(node)) return;
    GameNode* parent = sibling->m_Parent;
    node->m_Parent = parent;
    node->m_Sibling = sibling;
    node->SetObsolete(false);
    // When sibling heads the list, node becomes the head; otherwise sibling's predecessor must
    // point to node.
    if (parent->m_FirstChild == sibling) {
        parent->m_FirstChild = node;
        return;
    }
    GameNode* tmpNode = FindPredecessor(sibling);
    KX2_ASSERT(tmpNode != 0, "");
    if (tmpNode != nullptr) tmpNode->m_Sibling = node;
}

void GameTree::ReleaseChildren(GameNode* node) {
    KX2_ASSERT(node != 0, "");
    if (node == nullptr || node->m_FirstChild == nullptr) return;
    // Detached first, so no destructor on the way meets a released child
    // through this list.
    GameNode* first = node->m_FirstChild;
    node->m_FirstChild = nullptr;
    ReleaseSiblings(first);
}

void GameTree::ReleaseSiblings(GameNode* node) {
    KX2_ASSERT(node != 0, "");
    if (node == nullptr) return;
    if (node->m_Sibling != nullptr) {
        // Recurses to the list's end first, so siblings are released last to first and stack depth
        // grows with the list length.
        ReleaseSiblings(node->m_Sibling);
        node->m_Sibling = nullptr;
    }
    // Cleared before Release so the node no longer points into the tree.
    node->m_Parent = nullptr;
    node->Release();
}

namespace {

// A node missing from its parent's list: the tree is corrupt.
bool ReportMissingPredecessor(const GameNode* node) {
    KX2_ASSERT(node, "");
    return node != nullptr;
}

}  // namespace

void GameTree::Purge(GameNode* gameNode) {
    KX2_ASSERT(gameNode, "");
    if (gameNode == nullptr) return;
    GameNode* node = gameNode;
    // The next sibling is read before recursing, because Purge(child) may unlink the child and
    // clear its sibling link.
    for (GameNode* child = node->m_FirstChild; child != nullptr;) {
        GameNode* next = child->m_Sibling;
        Purge(child);
        child = next;
    }
    // Children are purged first, and those still alive stay attached to an obsolete node as it
    // leaves.
    if (!node->m_Obsolete) return;
    GameNode* parent = node->m_Parent;
    if (parent != nullptr) {
        if (parent->m_FirstChild == node) {
            parent->m_FirstChild = node->m_Sibling;
        } else {
            GameNode* previous = FindPredecessor(node);
            // With no predecessor, the node stays linked and obsolete.
            if (!ReportMissingPredecessor(previous)) return;
            previous->m_Sibling = node->m_Sibling;
        }
    }
    node->m_Parent = nullptr;
    node->m_Sibling = nullptr;
    node->SetObsolete(false);
    // An unlinked node carries no count of the tree: releasing one would
    // destroy a node that its owner still holds.
    if (parent != nullptr) node->Release();
}

GameNode* GameTree::FindCommonAncestor(GameNode* a, GameNode* b) {
    // For each ancestor of a, from a upward, scans b's chain. The first match is the nearest
    // common ancestor: a itself when a is above b. Different trees give null, and the cost is
    // quadratic in depth.
    for (GameNode* p = a; p != nullptr; p = p->m_Parent) {
        for (GameNode* r = b; r != nullptr; r = r->m_Parent) {
            if (r == p) return r;
        }
    }
    return nullptr;
}

void GameTree::LogTree(GameNode* start) {
    int depth = 0;
    for (GameNode* node = start; node != nullptr;) {
        const bool visible = node->IsVisible();
        // Non-sprite nodes print nothing but are still descended into.
        if (visible && dynamic_cast<Sprite*>(node) != nullptr) {
            std::string indent;
            // Depth 2 gives the prefix "| | ".
            for (int i = 0; i < depth; ++i) indent += "| ";
            Platform::OutputDebugString("", FormatString("%s%s\n", indent.c_str(), node->ToString().c_str()));
        }
        // The menu's own entries are not part of the game's tree.
        if (visible && node->m_FirstChild != nullptr && dynamic_cast<DebugMenu*>(node) == nullptr) {
            node = node->m_FirstChild;
            ++depth;
            continue;
        }
        // No recursion: climb until a node with a next sibling, never past the start.
        while (node != nullptr && node != start && node->m_Sibling == nullptr) {
            node = node->m_Parent;
            --depth;
        }
        // Reaching start ends the walk, so start's own siblings are never visited.
        node = node == nullptr || node == start ? nullptr : node->m_Sibling;
    }
}

}  // namespace KX2
