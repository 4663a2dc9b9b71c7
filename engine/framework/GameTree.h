#pragma once

#include "engine/framework/GameNode.h"

namespace KX2 {

// The root of the game tree, and the only way to change the tree's shape.
// The tree holds one count on every node that has a parent.
class GameTree : public GameNode {
public:
    // With a Lua state, the script global "gameTree" is the root's box.
    explicit GameTree(const boost::shared_ptr<LuaState>& lua = boost::shared_ptr<LuaState>());

    static void LinkNodeUnder(GameNode* parent, GameNode* node);
    static void LinkNodeUnderAtFront(GameNode* parent, GameNode* node);
    static void LinkNodeAfter(GameNode* sibling, GameNode* node);
    static void LinkNodeBefore(GameNode* sibling, GameNode* node);
    // Takes the node out of its place, or counts it when it had none.
    // False (after a report) when the tree is corrupt and the link must stop.
    static bool PrepareNodeForInsertion(GameNode* node);
    static void ReleaseChildren(GameNode* node);
    static void ReleaseSiblings(GameNode* node);
    // Unlinks and releases every obsolete node below and including node.
    static void Purge(GameNode* node);
    static GameNode* FindCommonAncestor(GameNode* a, GameNode* b);
    // The visible sprites below and including node, one indented line each,
    // to the debug output; an invisible node hides its subtree.
    static void LogTree(GameNode* node);

    // Whether node is ancestor itself or lies below it.
    static bool IsInSubtree(const GameNode* ancestor, const GameNode* node);

private:
    static GameNode* FindPredecessor(GameNode* node);
    static bool CanLinkUnder(GameNode* parent, GameNode* node);
    static bool CanLinkBeside(GameNode* sibling, GameNode* node);
};

}  // namespace KX2
