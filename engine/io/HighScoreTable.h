#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/io/PropertyNode.h"

namespace KX2 {

// Base of a game's score entries. The object factory recreates an entry
// from the node that SaveEntry wrote, by the node's type name.
class HighScoreEntry : public BaseObject {
public:
    ~HighScoreEntry() override;
    // Must give the node a type name the object factory can create.
    virtual void SaveEntry(const PropertyNodePtr& node) = 0;
};

// One named table of the score file. Games order and trim the entries.
class HighScoreTable {
public:
    HighScoreTable() = default;
    explicit HighScoreTable(const PropertyNodePtr& node);

    void Save(const PropertyNodePtr& node) const;

    KXVector<boost::shared_ptr<HighScoreEntry>> m_Entries;
    int32_t m_LastScore = -1;
    int32_t m_MaxEntries = -1;
    int32_t m_UID = 0;
    // Entries of the node that were left out, of classes this build does not know.
    int32_t m_DroppedEntries = 0;
};

}  // namespace KX2
