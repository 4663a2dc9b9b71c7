#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/SharedFactory.h"
#include "engine/core/ToStringable.h"
#include "engine/io/ArchiveType.h"

namespace KX2 {

class LuaVar;
class PropertyNode;
class ResourceManager;

// One loadable piece of data kept by a resource section under its id.
class ResourceObject : public BaseObject, public ToStringable {
public:
    explicit ResourceObject(const std::string& fileName = std::string());
    ~ResourceObject() override;
    ResourceObject(const ResourceObject&) = delete;
    ResourceObject& operator=(const ResourceObject&) = delete;

    virtual void SetProperties(const PropertyNode* node);
    virtual void Setup(const LuaVar& desc);
    virtual void Prepare(ResourceManager& manager);
    // Runs under the manager's member lock; always ends with MarkLoaded, also
    // after an error, so a failed resource is never retried by the loader.
    virtual void Load(ResourceManager& manager) = 0;
    virtual boost::shared_ptr<BaseObject> GetObject() = 0;
    virtual void Unload();
    virtual bool Equals(const ResourceObject* object) const;
    virtual std::string GetStatusText() const;
    virtual void MarkLoaded();
    virtual void SetError(int32_t error);
    // An error with the system's reason, which then stands for the code's
    // text (a file that is there but cannot be read is not "not found").
    void SetError(int32_t error, const std::string& reason);
    // Whether the data file `name` (below `folder`, else the current folder)
    // can be opened; if not, error 3 is set with the system's reason, or
    // without one when the file is missing.
    bool CheckFile(const std::string& name, const std::string& folder = std::string());

    std::string ToString() const override;
    std::string GetErrorText() const;
    const std::string& GetErrorReason() const { return m_ErrorReason; }
    int32_t GetUnitsTotal() const;

    bool IsLoaded() const { return m_IsLoaded.load(); }
    int32_t GetError() const { return m_Error; }
    const std::string& GetFileName() const { return m_FileName; }
    ArchiveType GetArchiveType() const { return m_ArchiveType; }
    // For resources that a resource makes for the parts of its own file.
    void SetArchiveType(ArchiveType archiveType) { m_ArchiveType = archiveType; }

protected:
    // A standard name, or empty (reported) when it is absolute or climbs out
    // of the data folder.
    static std::string CheckedFileName(const std::string& name);

    std::string m_FileName;
    // Set by the loader thread, read by any.
    std::atomic<bool> m_IsLoaded{false};
    int32_t m_Error = -1;
    std::string m_ErrorReason;
    int32_t m_UnitsTotal = 1;
    ArchiveType m_ArchiveType = ArchiveType(ARCHIVE_USE_CURRENT);
};

// The factory every resource kind registers under its type name.
template <class T>
class ResourceFactory : public SharedFactory {
public:
    boost::shared_ptr<BaseObject> CreateObject(const LuaVar& desc) override;
    boost::shared_ptr<BaseObject> CreateObject(AbstractProperty* desc) override;
};

// The factory of a kind whose resources are made with something the factory
// holds weakly: the renderer, the Lua state.
template <class T, class Held>
class HoldingResourceFactory : public SharedFactory {
public:
    explicit HoldingResourceFactory(const boost::weak_ptr<Held>& held) : m_Held(held) {}
    boost::shared_ptr<BaseObject> CreateObject(const LuaVar& desc) override;
    boost::shared_ptr<BaseObject> CreateObject(AbstractProperty* desc) override;

private:
    boost::weak_ptr<Held> m_Held;
};

}  // namespace KX2

#include "engine/io/ResourceFactory.inl"
