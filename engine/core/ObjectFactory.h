/*
 * Declares the name-to-factory registry: one map of node factories, one of shared-object
 * factories, and four hooks, one per creation form. Node forms hand back SmartPtr<GameNode> from a
 * Factory, shared forms boost::shared_ptr<BaseObject> from a SharedFactory; the maps are separate,
 * so one name may be registered in both with different factories.
 */
#pragma once

#include <string>
#include <unordered_map>

#include <boost/shared_ptr.hpp>

#include "engine/core/Factory.h"
#include "engine/core/SharedFactory.h"
#include "engine/core/SmartPtr.h"

namespace KX2 {

class AbstractProperty;
class BaseObject;
class GameNode;
class LuaVar;

// Creates engine objects by class name, from a property node (its type
// name) or a Lua table (its field "class"). An unknown name is logged,
// shown to the user and gives null.
class ObjectFactory {
public:
    // A set hook replaces the map lookup of its creation form.
    typedef GameNode* (*NodePropertyHook)(const std::string& typeName, AbstractProperty* desc,
                                           ObjectFactory* factory);
    // Node hooks return a raw pointer, which the factory wraps in SmartPtr; the shared hooks
    // return the owning pointer directly.
    typedef GameNode* (*NodeLuaHook)(const std::string& typeName, const LuaVar& desc,
                                      ObjectFactory* factory);
    typedef boost::shared_ptr<BaseObject> (*SharedPropertyHook)(const std::string& typeName,
                                                                AbstractProperty* desc,
                                                                ObjectFactory* factory);
    typedef boost::shared_ptr<BaseObject> (*SharedLuaHook)(const std::string& typeName,
                                                           const LuaVar& desc, ObjectFactory* factory);
    // Each member left null keeps the map lookup for its form; all four start null.
    struct CreationHooks {
        NodePropertyHook nodeFromProperty = nullptr;
        NodeLuaHook nodeFromLua = nullptr;
        SharedPropertyHook sharedFromProperty = nullptr;
        SharedLuaHook sharedFromLua = nullptr;
    };

    void SetFactory(const std::string& typeName, const boost::shared_ptr<Factory>& factory);
    void SetSharedFactory(const std::string& typeName, const boost::shared_ptr<SharedFactory>& factory);
    // Replaces all four hooks at once, so clearing one means passing a set with that member null.
    void SetCreationHooks(const CreationHooks& hooks) { m_Hooks = hooks; }

    SmartPtr<GameNode> CreateObject(AbstractProperty* prop);
    SmartPtr<GameNode> CreateObject(const std::string& typeName, AbstractProperty* prop);
    SmartPtr<GameNode> CreateObject(const LuaVar& desc);
    SmartPtr<GameNode> CreateObject(const std::string& typeName, const LuaVar& desc);

    boost::shared_ptr<BaseObject> CreateSharedObject(AbstractProperty* prop);
    boost::shared_ptr<BaseObject> CreateSharedObject(const std::string& typeName, AbstractProperty* prop);
    boost::shared_ptr<BaseObject> CreateSharedObject(const LuaVar& desc);
    boost::shared_ptr<BaseObject> CreateSharedObject(const std::string& typeName, const LuaVar& desc);

private:
    // Keyed by the exact name with no case folding; an entry may hold a null factory, which
    // creation answers with null without a report.
    std::unordered_map<std::string, boost::shared_ptr<Factory>> m_Factories;
    std::unordered_map<std::string, boost::shared_ptr<SharedFactory>> m_SharedFactories;
    CreationHooks m_Hooks;
};

}  // namespace KX2
