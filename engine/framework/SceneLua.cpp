#include <stdexcept>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/core/WeakPtr.h"
#include "engine/framework/Scene.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaWrapper.h"

namespace KX2 {

namespace {

// Scripts may keep the functions past the scene's end. The reference is
// shared, not copied: a copy of it made while the scene is being built,
// uncounted still, would be empty.
typedef boost::shared_ptr<const WeakPtr<Scene>> SceneReference;

SmartPtr<Scene> LiveScene(const SceneReference& scene) {
    SmartPtr<Scene> live = scene->Lock();
    if (!live) throw std::runtime_error("the scene of this function is gone");
    return live;
}

}  // namespace

void Scene::BindSceneLua() {
    LuaVar& table = GetLuaObject();
    if (!table.IsTable()) return;
    const SceneReference self(new WeakPtr<Scene>(this));
    table["createDialog"] = boost::function<void(const std::string&)>(
        [self](const std::string& id) { LiveScene(self)->ConstructDialog(id); });
    table["openDialog"] =
        boost::function<void(const LuaVar&)>([self](const LuaVar& dialog) { LiveScene(self)->OpenDialog(dialog); });
}

}  // namespace KX2
