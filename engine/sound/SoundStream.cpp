/*
 * Reads a music stream's sync points from its property file and closes the FMOD stream when the
 * object is destroyed.
 */
#include "engine/sound/SoundStream.h"

#include <boost/shared_ptr.hpp>

#include "engine/core/Assert.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyVector.h"
#include "platform/fmod3/FMOD3.h"

namespace KX2 {

namespace {

const char* const PROP_VEC_SYNC_POINTS = "SyncPoints";

}  // namespace

SoundStream::SoundStream() = default;

SoundStream::~SoundStream() { FSOUND_Stream_Close(m_Stream); }

bool SoundStream::ParseSyncPoints() {
    // The store lives only for this call and is cleared before returning.
    boost::shared_ptr<PropertyStore> store(new PropertyStore(m_SyncPointsFile));
    if (!store->LoadFiles()) return false;
    KX2_ASSERT(store->HasProperty(PROP_VEC_SYNC_POINTS), "");
    if (const boost::shared_ptr<PropertyVector> points = store->GetVector(PROP_VEC_SYNC_POINTS)) {
        // Entries that are not nodes or lack "value" are skipped. The points are appended to any
        // already held.
        for (const AbstractPropertyPtr& item : points->GetProperties()) {
            const PropertyNode* point = dynamic_cast<const PropertyNode*>(item.get());
            if (point != nullptr && point->HasProperty("value")) {
                m_SyncPoints.push_back(static_cast<unsigned int>(point->GetProperty("value")->AsInt()));
            }
        }
    }
    store->Clear();
    return true;
}

}  // namespace KX2
