#include "engine/sound/SoundStream.h"

#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyVector.h"

namespace KX2 {

SoundStream::SoundStream() = default;
SoundStream::~SoundStream() = default;

bool SoundStream::ParseSyncPoints() {
    m_SyncPoints.clear();
    boost::shared_ptr<PropertyStore> store(new PropertyStore(m_SyncPointsFileName));
    if (!store->LoadFiles()) return false;
    boost::shared_ptr<PropertyVector> points = store->GetVector("SyncPoints");
    if (!points) return false;
    for (const AbstractPropertyPtr& item : points->GetProperties()) {
        if (!item) continue;
        if (item->IsType(PROPERTY_NODE)) {
            const PropertyNode* node = static_cast<const PropertyNode*>(item.get());
            if (node->HasProperty("value")) m_SyncPoints.push_back(node->GetProperty("value")->AsInt());
        } else if (item->IsType(PROPERTY_VALUE)) {
            m_SyncPoints.push_back(item->AsInt());
        }
    }
    return true;
}

}  // namespace KX2
