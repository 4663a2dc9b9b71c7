#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "tests/framework/ApplicationFixture.h"

namespace KX2Test {

// Makes two scenes, SCENE_A and SCENE_B, from the data manager's blueprint
// "SCENE_A", as a game does in CreateScenes.
class ScenesApp : public FolderApplication {
public:
    using FolderApplication::FolderApplication;

    void CreateScenes() override {
        m_ObjectFactory->SetFactory("Scene",
                                    boost::shared_ptr<KX2::Factory>(new KX2::Scene::_Factory(m_SceneManager)));
        m_SceneManager->CreateScene("SCENE_A", "");
        m_SceneManager->CreateScene("SCENE_A", "SCENE_B");
    }
};

}  // namespace KX2Test
