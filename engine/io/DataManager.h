#pragma once

#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/Factory.h"
#include "engine/core/KXVector.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"

namespace KX2 {

class Dialog;
class ObjectFactory;
class Scene;

// Keeper of the data files' setups, blueprints, dialogs and scenes by name.
class DataManager {
public:
    explicit DataManager(const boost::shared_ptr<ObjectFactory>& objectFactory);
    virtual ~DataManager();
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    void AddDataFile(const std::string& fileName);
    virtual void Reload();

    PropertyNode* GetBlueprint(const std::string& name) const;
    PropertyNode* GetSetup(const std::string& name) const;
    SmartPtr<GameNode> CreateFromBlueprint(const std::string& name);
    // Empty (and reported) for a name that no data file defines.
    SmartPtr<Dialog> CreateDialog(const std::string& name);
    SmartPtr<Scene> CreateScene(const std::string& name);

    const PropertyNode& GetDialogs() const { return m_Dialogs; }
    const PropertyNode& GetScenes() const { return m_Scenes; }

private:
    template <class T>
    SmartPtr<T> CreateFrom(const PropertyNode& collection, const std::string& name);
    void LoadStores();
    void HandToFactory(ObjectFactory* factory, const AbstractPropertyPtr& property);

    KXVector<std::string> m_DataFileNames;
    PropertyNode m_Blueprints;
    PropertyNode m_Dialogs;
    PropertyNode m_Scenes;
    PropertyNode m_Setups;
    PropertyVector m_Stores;
    bool m_KeepComments = false;
    boost::weak_ptr<ObjectFactory> m_ObjectFactory;
};

// Any description tagged "Blueprint" is built from the blueprint of its id.
class Blueprint {
public:
    class _Factory : public Factory {
    public:
        SmartPtr<GameNode> CreateObject(const LuaVar& desc) override;
        SmartPtr<GameNode> CreateObject(AbstractProperty* desc) override;
    };
};

}  // namespace KX2
