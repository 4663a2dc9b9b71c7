#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "engine/framework/AnimTree.h"
#include "engine/framework/AnimTreeCalls.h"
#include "engine/framework/Application.h"
#include "engine/modifier/Modifier.h"

namespace KX2Test {

// A modifier that logs its steps and ends after a number of updates.
class StepModifier : public KX2::Modifier {
public:
    StepModifier(std::vector<std::string>& log, const std::string& tag, int updatesToEnd)
        : m_Log(log), m_Tag(tag), m_UpdatesLeft(updatesToEnd) {}

    void BeginModifier() override { m_Log.push_back(m_Tag + " begin"); }
    void Update(int elapsedMs) override {
        m_Log.push_back(m_Tag + " " + std::to_string(elapsedMs));
        if (m_OnUpdate) m_OnUpdate();
        if (m_UpdatesLeft > 0 && --m_UpdatesLeft == 0) EndModifier();
    }
    void EndModifier() override {
        m_Log.push_back(m_Tag + " end");
        Modifier::EndModifier();
    }

    std::function<void()> m_OnUpdate;

private:
    std::vector<std::string>& m_Log;
    std::string m_Tag;
    int m_UpdatesLeft;
};

inline boost::shared_ptr<StepModifier> Step(std::vector<std::string>& log, const std::string& tag,
                                            int updatesToEnd = 1) {
    return boost::shared_ptr<StepModifier>(new StepModifier(log, tag, updatesToEnd));
}

// One frame of the framework's animation work: the tick, then the purge.
inline void RunFrame(const boost::shared_ptr<KX2::AnimTree>& tree, int elapsedMs) {
    KX2::TickAnimations(tree, elapsedMs);
    KX2::PurgeAnimations(tree);
}

// An application that holds only the animation tree: nodes that go away
// tell the tree.
class TreeApplication : public KX2::Application {
public:
    explicit TreeApplication(const boost::shared_ptr<KX2::AnimTree>& tree) : Application("test.xml") {
        m_AnimTree = tree;
    }
};

// Installs a TreeApplication around m_Tree for the test.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override { KX2::Application::SetInstance(boost::make_shared<TreeApplication>(m_Tree)); }
    void TearDown() override { KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>()); }

    boost::shared_ptr<KX2::AnimTree> m_Tree = KX2::AnimTree::Create(boost::shared_ptr<KX2::LuaState>());
};

}  // namespace KX2Test
