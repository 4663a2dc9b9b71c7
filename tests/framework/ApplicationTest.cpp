/*
 * Checks a new Application before any manifest runs. The global instance starts empty and then
 * returns the pointer given to SetInstance. The ID, wrapper and manifest name keep their defaults,
 * and there is no window, archive or scene manager. An empty pointer clears the instance again.
 */
#include "engine/framework/Application.h"

#include <gtest/gtest.h>

TEST(Application, SkeletonDefaultsAndInstance) {
    EXPECT_EQ(KX2::Application::Instance(), nullptr);
    auto* app = new KX2::Application("properties/application.xml");
    KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(app));
    ASSERT_EQ(KX2::Application::Instance(), app);
    EXPECT_EQ(app->GetGameID(), "<untitled>");
    EXPECT_EQ(app->GetWrapperID(), -1);
    EXPECT_EQ(app->GetManifestName(), "properties/application.xml");
    EXPECT_EQ(app->GetBetaRegistryKey(), "Software\\Dravo\\Games\\beta\\-1\\xqw");
    EXPECT_FALSE(app->GetGameWindow());
    EXPECT_FALSE(app->GetFileArchive());
    EXPECT_FALSE(app->GetSceneManager());
    KX2::Application::SetInstance({});
    EXPECT_EQ(KX2::Application::Instance(), nullptr);
}
