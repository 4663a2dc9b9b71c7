/*
 * Reads one high-score table from a property node and writes it back in the same shape: three
 * integer values under fixed keys and, when there are entries, a vector of entry nodes. On
 * reading, the application's object factory turns each entry node back into an object, and a node
 * that yields no HighScoreEntry is only counted. On saving, each entry writes itself into a fresh
 * node through SaveEntry.
 */
#include "engine/io/HighScoreTable.h"

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"

namespace KX2 {

namespace {

const char* const PROP_MAX_ENTRIES = "maxentries";
const char* const kLastScore = "lastscore";
const char* const kUID = "uid";
const char* const kEntries = "entries";

}  // namespace

HighScoreEntry::~HighScoreEntry() = default;

// Keys missing from the node keep the defaults: last score -1, maximum -1, UID 0.
HighScoreTable::HighScoreTable(const PropertyNodePtr& node) {
    if (node->HasProperty(kLastScore)) m_LastScore = node->GetValue(kLastScore)->AsInt();
    if (node->HasProperty(kUID)) m_UID = node->GetProperty(kUID)->AsInt();
    KX2_ASSERT(node->HasProperty(PROP_MAX_ENTRIES), "");
    if (node->HasProperty(PROP_MAX_ENTRIES)) m_MaxEntries = node->GetProperty(PROP_MAX_ENTRIES)->AsInt();

    const PropertyVectorPtr entries = node->GetVector(kEntries);
    // Save writes no vector for an empty table, so a missing vector means an empty table, not an
    // error.
    if (!entries) return;
    const Application* application = Application::Instance();
    const boost::shared_ptr<ObjectFactory> factory =
        application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
    KX2_ASSERT(factory, "");
    // Without an application or its factory no entry can be built, and the table stays empty.
    if (!factory) return;
    for (const AbstractPropertyPtr& item : entries->GetProperties()) {
        // Objects of other classes are released here.
        boost::shared_ptr<HighScoreEntry> entry =
            boost::dynamic_pointer_cast<HighScoreEntry>(factory->CreateSharedObject(item.get()));
        if (entry) {
            m_Entries.push_back(entry);
        } else {
            ++m_DroppedEntries;
        }
    }
}

void HighScoreTable::Save(const PropertyNodePtr& node) const {
    node->AddPropertyValue(new PropertyValue(PROP_MAX_ENTRIES, m_MaxEntries));
    node->AddPropertyValue(new PropertyValue(kLastScore, m_LastScore));
    node->AddPropertyValue(new PropertyValue(kUID, m_UID));
    if (m_Entries.empty()) return;
    const PropertyVectorPtr entries = node->AddVector(kEntries);
    for (const boost::shared_ptr<HighScoreEntry>& entry : m_Entries) {
        // Both names start empty; SaveEntry must set the type, which the check below relies on.
        const PropertyNodePtr entryNode = boost::make_shared<PropertyNode>(std::string(), std::string());
        entry->SaveEntry(entryNode);
        KX2_ASSERT(!entryNode->GetType().empty(), "");
        // An element without a tag would leave the whole file unreadable.
        if (!entryNode->GetType().empty()) entries->InsertProperty(entryNode);
    }
}

}  // namespace KX2
