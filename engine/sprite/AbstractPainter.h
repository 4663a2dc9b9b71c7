#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"

namespace KX2 {

class Graphics;
class ImageFrame;
class LuaVar;
class PropertyNode;

// Paints a background of any size from pictures of one resource section,
// into an image its owner keeps and redraws; dirty until painted.
class AbstractPainter : public BaseObject {
public:
    AbstractPainter();
    ~AbstractPainter() override;
    AbstractPainter(const AbstractPainter&) = delete;
    AbstractPainter& operator=(const AbstractPainter&) = delete;

    virtual void SetProperties(const PropertyNode* node);
    virtual void Setup(const LuaVar& desc);
    // Paints the whole frame; true (and clean) on success.
    virtual bool Paint(const boost::shared_ptr<ImageFrame>& frame) = 0;
    // The first frame of piece idx's picture; empty for a piece without one.
    virtual boost::shared_ptr<ImageFrame> GetImageFrame(int32_t idx);
    // The size to take for a requested one; never smaller.
    virtual float AdjustWidth(float width) = 0;
    virtual float AdjustHeight(float height) = 0;
    // By writing the frame's locked pixels.
    virtual void RenderSW(const ImageFrame& frame) = 0;
    // Through a batch on a frame that can be drawn into.
    virtual void RenderHW(Graphics& graphics) = 0;

    // The live, shared-owned painter at an address that scripts handed back
    // (painters are boxed as light user data); empty for anything else.
    static boost::shared_ptr<AbstractPainter> FromBoxPointer(const void* pointer);

    void SetSection(const std::string& section);
    const std::string& GetSection() const { return m_Section; }
    const KXVector<std::string>& GetImageNames() const { return m_ImageNames; }
    bool IsDirty() const { return m_IsDirty; }
    void SetDirty(bool dirty) { m_IsDirty = dirty; }

protected:
    // Loads the frames once for the current section and names.
    void InitImages();

    bool m_IsDirty = true;
    bool m_AreImagesLoaded = false;
    std::string m_Section;
    KXVector<std::string> m_ImageNames;
    // Only grows: a shorter list of names keeps the frames beyond it.
    KXVector<boost::shared_ptr<ImageFrame>> m_ImageFrames;
};

}  // namespace KX2
