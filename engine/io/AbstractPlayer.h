#pragma once

#include <string>

#include "engine/core/BaseObject.h"
#include "engine/io/PropertyNode.h"

namespace KX2 {

// Base of a game's player classes. The object factory recreates a player
// from the list entry that SaveEntry wrote, by the entry's type name, so the
// entry must carry at least the name.
class AbstractPlayer : public BaseObject {
public:
    explicit AbstractPlayer(const std::string& name = std::string()) : m_Name(name) {}
    ~AbstractPlayer() override;

    // Must give the node a type name the object factory can create.
    virtual void SaveEntry(const PropertyNodePtr& node) = 0;
    // A profile that adds nothing to the node is not written.
    virtual void SaveProfile(const PropertyNodePtr& node) = 0;
    virtual void LoadProfile(const PropertyNodePtr& node) = 0;

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

protected:
    std::string m_Name;
};

}  // namespace KX2
