/*
 * Base for painters. It records every live painter, so a raw pointer handed back by a script can
 * be turned into a shared one again. It holds the section and image names read from properties,
 * and turns each name into its image's first frame on first access. Setting the section forces
 * those frames to reload and marks the painter dirty.
 */
#include "engine/sprite/AbstractPainter.h"

#include "engine/core/LiveObjects.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"
#include "engine/sprite/AppLookups.h"

namespace KX2 {

namespace {

const char* const PROP_SECTION = "section";
const char* const PROP_IMAGES = "images";

}  // namespace

// The painter stays findable from construction until its destructor removes it, so FromBoxPointer
// never returns a destroyed one.
AbstractPainter::AbstractPainter() { LiveObjects<AbstractPainter>::Add(this); }

AbstractPainter::~AbstractPainter() { LiveObjects<AbstractPainter>::Remove(this); }

boost::shared_ptr<AbstractPainter> AbstractPainter::FromBoxPointer(const void* pointer) {
    return LiveObjects<AbstractPainter>::Find(pointer);
}

void AbstractPainter::SetSection(const std::string& section) {
    m_Section = section;
    m_AreImagesLoaded = false;
    m_IsDirty = true;
}

void AbstractPainter::SetProperties(const PropertyNode* node) {
    if (node == nullptr) return;
    if (node->HasProperty(PROP_SECTION)) SetSection(node->GetString(PROP_SECTION));
    // The names are replaced only when an "images" vector is present. A null element becomes an
    // empty name, which later yields no frame.
    const boost::shared_ptr<PropertyVector> images = node->GetVector(PROP_IMAGES);
    if (!images) return;
    m_ImageNames.clear();
    for (const AbstractPropertyPtr& element : images->GetProperties()) {
        m_ImageNames.push_back(element ? element->AsString() : std::string());
    }
}

void AbstractPainter::InitImages() {
    // Set before loading, so the lookups run once until SetSection clears the flag, even when they
    // find nothing.
    if (m_AreImagesLoaded) return;
    m_AreImagesLoaded = true;
    while (m_ImageFrames.size() < m_ImageNames.size()) m_ImageFrames.push_back(boost::shared_ptr<ImageFrame>());
    for (int32_t i = 0; i < m_ImageNames.size(); ++i) {
        const std::string& name = m_ImageNames[i];
        if (name.empty()) {
            m_ImageFrames[i].reset();
            continue;
        }
        KX2_ASSERT(!m_Section.empty(), "");
        const boost::shared_ptr<Image> image = LookUpImage(name, m_Section);
        m_ImageFrames[i] = image ? image->GetFirstFrame() : boost::shared_ptr<ImageFrame>();
    }
}

boost::shared_ptr<ImageFrame> AbstractPainter::GetImageFrame(int32_t idx) {
    InitImages();
    KX2_ASSERT(idx >= 0, "");
    // A negative or out-of-range index returns an empty frame; a negative one also trips the
    // assertion.
    if (idx < 0 || idx >= m_ImageFrames.size()) return boost::shared_ptr<ImageFrame>();
    return m_ImageFrames[idx];
}

}  // namespace KX2
