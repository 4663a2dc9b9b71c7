/*
 * Checks location modifiers that move a node along a straight line or along a polygon path.
 * TrackNode records every place it is put on. The fixture's Run joins the places set in each
 * frame, with frames split by " | " and a trailing " E" once the modifier has ended. Line cases
 * move by an offset or to a point, over a duration or at a speed. Path cases walk open and closed
 * squares at an even speed and repeat, and other tests cover empty or single-spot paths and nodes
 * that disappear mid-move.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/GameNode.h"
#include "engine/modifier/ModifierDelay.h"
#include "engine/modifier/ModifierLocation.h"
#include "engine/modifier/ModifierLocationPolygonicPath.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::RunFrame;

// Logs every place it is put on, as "x,y".
class TrackNode : public GameNode {
public:
    // SetX only raises a flag, while SetY logs both coordinates, so a move that sets x and then y
    // is logged once.
    void SetX(float x) override {
        GameNode::SetX(x);
        m_SetX = true;
    }
    void SetY(float y) override {
        GameNode::SetY(y);
        Log();
    }
    // A move of x alone is logged when the frame is over.
    void Log() {
        char text[64];
        std::snprintf(text, sizeof text, "%g,%g", GetX(), GetY());
        m_Places.push_back(text);
        m_SetX = false;
    }
    std::vector<std::string> m_Places;
    bool m_SetX = false;
};

boost::shared_ptr<PolygonF> Square(bool closed) {
    auto path = boost::make_shared<PolygonF>();
    // Corners run (0, 0), (100, 0), (100, 100), (0, 100): 300 px when open and 400 px when closed.
    for (const VertexPoint& point : {VertexPoint(0, 0), VertexPoint(100, 0), VertexPoint(100, 100), VertexPoint(0, 100)}) {
        path->EditPoints().push_back(point);
    }
    path->SetClosed(closed);
    return path;
}

class LocationTest : public KX2Test::TreeTest {
protected:
    // The places set in each frame of the given lengths, frames separated by "|".
    std::string Run(const ModifierPtr& modifier, std::initializer_list<int> frames) {
        m_Tree->AddChild(modifier);
        std::string text;
        for (int ms : frames) {
            RunFrame(m_Tree, ms);
            // A move of x alone is logged here, after the frame.
            if (m_Node->m_SetX) m_Node->Log();
            if (!text.empty()) text += " | ";
            for (std::size_t i = 0; i < m_Node->m_Places.size(); ++i) text += (i ? " " : "") + m_Node->m_Places[i];
            m_Node->m_Places.clear();
            if (modifier->IsEnded()) text += " E";
        }
        return text;
    }

    SmartPtr<TrackNode> m_Node{new TrackNode};
};

TEST_F(LocationTest, LinesMoveToAPointOrByAnOffset) {
    struct Case {
        const char* label;
        float x, y;
        bool relative;
        bool doY;
        float speed;
        std::initializer_list<int> frames;
        const char* expected;
    };
    // The node starts at (20, 30) and moves over 200 ms, so moving by (100, 0) reaches 70 after
    // 100 ms, and moving to (0, 0) reaches 15, 22.5 a quarter of the way in. At 0.5 px/ms it
    // covers the 50 px in 100 ms, 25 px per frame; speed 0 arrives at once, and -1 keeps the
    // duration.
    const Case cases[] = {
        {"by (100, 0)", 100, 0, true, true, -1, {100, 100}, "70,30 | 120,30 E"},
        {"to (0, 0)", 0, 0, false, true, -1, {50, 150}, "15,22.5 | 0,0 E"},
        {"x alone", 120, 500, false, false, -1, {100, 100}, "70,30 | 120,30 E"},
        {"by a speed of 0.5 px/ms", 0, 50, true, true, 0.5f, {50, 50}, "20,55 | 20,80 E"},
        {"at a speed of 0", 0, 50, true, true, 0.0f, {16}, "20,80 E"},
    };
    for (const Case& c : cases) {
        m_Node->SetPosition(20, 30);
        m_Node->m_Places.clear();
        auto line = boost::dynamic_pointer_cast<ModifierLocationLine>(
            MakeModifierLocationLine(m_Node.get(), c.x, c.y, 200, c.relative, 0));
        line->SetDoY(c.doY);
        line->SetSpeed(c.speed);
        EXPECT_EQ(Run(line, c.frames), c.expected) << c.label;
    }
}

TEST_F(LocationTest, PathsWalkTheirEdgesAtAnEvenSpeed) {
    struct Case {
        const char* label;
        bool closed;
        int repeat;
        InterpolationKind kind;
        std::initializer_list<int> frames;
        const char* expected;
    };
    // The open square takes 3000 ms for 300 px, 0.1 px/ms, so 1500 ms reach (100, 50), with each
    // vertex passed on the way logged first; the closed one has 400 px, and 2250 ms reach (0,
    // 100). With a repeat of 2, the 100 ms past the first way lead 10 px from (0, 0).
    const Case cases[] = {
        {"open, one jump past a vertex", false, 1, 0, {1500}, "100,0 100,50"},
        {"open, past two vertices", false, 1, 0, {2500}, "100,0 100,100 50,100"},
        {"open, to the end", false, 1, 0, {1500, 1500}, "100,0 100,50 | 0,100 E"},
        {"closed ends where it began", true, 1, 0, {2250, 750}, "100,0 100,100 0,100 | 0,0 E"},
        {"a second way starts from the first point", false, 2, 0, {1500, 1600}, "100,0 100,50 | 10,0"},
        {"an overshoot goes on along the closing edge", false, 1, 5, {2700}, "100,0 100,100 0,100 0,83.83"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(MakeModifierLocationPolygonicPath(m_Node.get(), Square(c.closed), 3000, c.repeat, c.kind), c.frames),
                  c.expected)
            << c.label;
        // Finishing and a zero-length frame clear the tree, and the places they set are discarded.
        m_Tree->FinishAllAnimations();
        RunFrame(m_Tree, 0);
        m_Node->m_Places.clear();
    }
}

TEST_F(LocationTest, PathsWithoutAWayEndAtOnce) {
    // No points at all: reported, and nothing is placed.
    KX2Test::ExpectReports reports;
    // The empty path is reported when made and ends in its first frame without placing the node.
    ModifierPtr empty = MakeModifierLocationPolygonicPath(m_Node.get(), boost::make_shared<PolygonF>(), 3000, 1, 0);
    EXPECT_EQ(reports.CountOf("m_StartPointIndex < PointCount()"), 1u);
    EXPECT_EQ(Run(empty, {16}), " E");

    // Points that all lie on one spot, and a path emptied by its owner.
    auto spot = boost::make_shared<PolygonF>();
    for (int i = 0; i < 3; ++i) spot->EditPoints().push_back(VertexPoint(5, 5));
    // The path is shared, so its owner can replace its points through GetPath; three points on one
    // spot place the node at (5, 5) four times in a frame, and emptied points end the walk.
    auto path = boost::dynamic_pointer_cast<ModifierLocationPolygonicPath>(
        MakeModifierLocationPolygonicPath(m_Node.get(), Square(false), 300, -1, 5));
    *path->GetPath() = *spot;
    EXPECT_EQ(Run(path, {100}), "5,5 5,5 5,5 5,5");
    path->GetPath()->EditPoints().clear();
    EXPECT_EQ(Run(path, {100}), " E");
}

TEST_F(LocationTest, AGoneNodePausesTheMove) {
    // The delay is the line's child; once the node is dropped the line pauses, and after the next
    // frame the delay is the tree's only member.
    ModifierPtr line = m_Tree->AddChild(MakeModifierLocationLine(m_Node.get(), 10, 10, 200, false, 0));
    ModifierPtr next = line->AddChild(MakeModifierDelay(100));
    RunFrame(m_Tree, 50);
    m_Node = nullptr;
    EXPECT_TRUE(line->IsPaused());
    RunFrame(m_Tree, 50);
    ASSERT_EQ(m_Tree->GetMembers().size(), 1);
    EXPECT_EQ(m_Tree->GetMembers()[0], next);
}

TEST(LocationGoneTest, ANodeGoneWithoutNoticeIsNeverReached) {
    SmartPtr<GameNode> node(new GameNode);
    // The closed square is 400 px in 400 ms, 1 px/ms, so 150 ms reach (100, 50) with x at 100;
    // dropping the node then pauses the walk.
    ModifierPtr path = MakeModifierLocationPolygonicPath(node.get(), Square(true), 400, 1, 0);
    path->Update(150);
    EXPECT_FLOAT_EQ(node->GetX(), 100.0f);
    node = nullptr;
    path->Update(100);
    EXPECT_TRUE(path->IsPaused());
    path->EndModifier();
}

}  // namespace
}  // namespace KX2
