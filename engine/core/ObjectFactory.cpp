/*
 * Turns a class name into a new engine object through the factory registered under that name: game
 * nodes or shared objects, each described by a property node or a Lua table. Each by-name method
 * defers wholly to its creation hook when one is set; otherwise a name with no entry is logged as
 * an error, shown in a message box and answered with an empty pointer. The one-argument forms only
 * work out the name and pass it on.
 */
#include "engine/core/ObjectFactory.h"

#include "engine/core/Assert.h"
#include "engine/core/BaseObject.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/framework/GameNode.h"
#include "engine/io/AbstractProperty.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// With a null property the text is only the name; otherwise, for type Foo, it reads "Type not
// found: Foo in <id> (Check: <type>)", the type shown being the property's own.
std::string PropertyReport(const std::string& typeName, AbstractProperty* prop) {
    std::string text = "Type not found: " + typeName;
    if (prop != nullptr) text += " in " + prop->GetId() + " (Check: " + prop->GetType() + ")";
    return text;
}

std::string LuaReport(const std::string& typeName, const LuaVar& desc) {
    return "Type not found: " + typeName + " in Lua " + desc.ToString() + "\n";
}

// The log line names the creating operation; the user sees the text in a box.
void ReportUnknownType(const char* function, int line, const std::string& text) {
    // The text is the argument to "%s", never the format, since names and descriptions come from
    // data; the entry is placed at the given function and line rather than this helper's.
    if (Log* log = Log::GetGlobal()) log->WriteAt(__FILE__, function, line, LOG_ERROR, "%s", text.c_str());
    // The box has an empty caption; where dialogs cannot be shown it only logs and answers OK, so
    // creation never waits on the user.
    Platform::KXMessageBox(text, std::string(), nullptr);
}

// A description's class name, when it has one as a Lua string.
bool ReadClassName(const LuaVar& desc, std::string& typeName) {
    // The checks run in order and stop at the first failure: no Lua state, not a table, or a
    // "class" key that cannot be read into a string.
    return desc.GetState() != nullptr && desc.IsTable() && desc.QueryKey("class", typeName);
}

const char* const kCreateObject = "KX2::ObjectFactory::CreateObject";
const char* const kCreateSharedObject = "KX2::ObjectFactory::CreateSharedObject";

}  // namespace

void ObjectFactory::SetFactory(const std::string& typeName, const boost::shared_ptr<Factory>& factory) {
    KX2_ASSERT(factory, "NULL not allowed");
    // A later call with the same name replaces the earlier factory; the map keeps a shared
    // reference to it.
    m_Factories[typeName] = factory;
}

void ObjectFactory::SetSharedFactory(const std::string& typeName,
                                     const boost::shared_ptr<SharedFactory>& factory) {
    KX2_ASSERT(factory, "NULL not allowed");
    m_SharedFactories[typeName] = factory;
}

SmartPtr<GameNode> ObjectFactory::CreateObject(AbstractProperty* prop) {
    KX2_ASSERT(prop, "NULL not allowed");
    if (prop == nullptr) return SmartPtr<GameNode>();
    return CreateObject(prop->GetType(), prop);
}

SmartPtr<GameNode> ObjectFactory::CreateObject(const std::string& typeName, AbstractProperty* prop) {
    if (m_Hooks.nodeFromProperty != nullptr) {
        // The hook's raw pointer is wrapped here, and its result, null included, is returned as it
        // is.
        return SmartPtr<GameNode>(m_Hooks.nodeFromProperty(typeName, prop, this));
    }
    auto found = m_Factories.find(typeName);
    if (found == m_Factories.end()) {
        ReportUnknownType(kCreateObject, 64, PropertyReport(typeName, prop));
        return SmartPtr<GameNode>();
    }
    // A null factory was reported when it was stored.
    if (!found->second) return SmartPtr<GameNode>();
    return found->second->CreateObject(prop);
}

SmartPtr<GameNode> ObjectFactory::CreateObject(const LuaVar& desc) {
    std::string typeName;
    // A description without a readable class name is created as type Sprite.
    if (!ReadClassName(desc, typeName)) typeName = "Sprite";
    return CreateObject(typeName, desc);
}

SmartPtr<GameNode> ObjectFactory::CreateObject(const std::string& typeName, const LuaVar& desc) {
    if (m_Hooks.nodeFromLua != nullptr) return SmartPtr<GameNode>(m_Hooks.nodeFromLua(typeName, desc, this));
    auto found = m_Factories.find(typeName);
    if (found == m_Factories.end()) {
        ReportUnknownType(kCreateObject, 99, LuaReport(typeName, desc));
        return SmartPtr<GameNode>();
    }
    if (!found->second) return SmartPtr<GameNode>();
    return found->second->CreateObject(desc);
}

boost::shared_ptr<BaseObject> ObjectFactory::CreateSharedObject(AbstractProperty* prop) {
    KX2_ASSERT(prop, "NULL not allowed");
    if (prop == nullptr) return boost::shared_ptr<BaseObject>();
    return CreateSharedObject(prop->GetType(), prop);
}

boost::shared_ptr<BaseObject> ObjectFactory::CreateSharedObject(const std::string& typeName,
                                                                AbstractProperty* prop) {
    if (m_Hooks.sharedFromProperty != nullptr) return m_Hooks.sharedFromProperty(typeName, prop, this);
    auto found = m_SharedFactories.find(typeName);
    if (found == m_SharedFactories.end()) {
        ReportUnknownType(kCreateSharedObject, 132, PropertyReport(typeName, prop));
        return boost::shared_ptr<BaseObject>();
    }
    if (!found->second) return boost::shared_ptr<BaseObject>();
    return found->second->CreateObject(prop);
}

boost::shared_ptr<BaseObject> ObjectFactory::CreateSharedObject(const LuaVar& desc) {
    std::string typeName;
    if (!ReadClassName(desc, typeName)) {
        // Unlike node creation there is no default type here: a missing class is an error and
        // gives null.
        KX2_ERROR("A class must be provided!");
        return boost::shared_ptr<BaseObject>();
    }
    return CreateSharedObject(typeName, desc);
}

boost::shared_ptr<BaseObject> ObjectFactory::CreateSharedObject(const std::string& typeName,
                                                                const LuaVar& desc) {
    if (m_Hooks.sharedFromLua != nullptr) return m_Hooks.sharedFromLua(typeName, desc, this);
    auto found = m_SharedFactories.find(typeName);
    if (found == m_SharedFactories.end()) {
        ReportUnknownType(kCreateSharedObject, 167, LuaReport(typeName, desc));
        return boost::shared_ptr<BaseObject>();
    }
    if (!found->second) return boost::shared_ptr<BaseObject>();
    return found->second->CreateObject(desc);
}

}  // namespace KX2
