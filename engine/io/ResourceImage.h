#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/io/ResourceObject.h"

namespace KX2 {

class Image;
class ImageData;
class ImageFrame;
class ImageLoader;
class Renderer;

// The resource kind "Image": a picture file cut into a grid of equally sized
// frames and uploaded into managed image data, optionally with a one-pixel
// padding border around every frame and with its alpha taken from a second,
// mask file. A mask without a file gives a white picture with the mask's alpha.
class ResourceImage : public ResourceObject {
public:
    // The factory of "Image", which holds the renderer.
    typedef HoldingResourceFactory<ResourceImage, Renderer> _Factory;

    // Padding states.
    enum : int32_t { PADDING_OFF = 0, PADDING_ON = 1, PADDING_RENDERER = 2 };
    // Alpha-channel states.
    enum : int32_t { ALPHA_OFF = 0, ALPHA_ON = 1, ALPHA_DETECT = 2 };

    explicit ResourceImage(const boost::weak_ptr<Renderer>& renderer);
    // For pictures that other resources and widgets own: one column.
    ResourceImage(const std::string& fileName, const boost::weak_ptr<Renderer>& renderer,
                  const std::string& maskFileName, int32_t frameCount, int32_t padding);
    ~ResourceImage() override;

    void SetProperties(const PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Prepare(ResourceManager& manager) override;
    void Load(ResourceManager& manager) override;
    boost::shared_ptr<BaseObject> GetObject() override;
    void Unload() override;
    bool Equals(const ResourceObject* object) const override;
    std::string ToString() const override;

    // The first image, or null.
    boost::shared_ptr<Image> GetImage() const;
    bool IsAnyFrameLocked() const;

    const std::string& GetMaskFileName() const { return m_MaskFileName; }
    const std::string& GetDescriptionFileName() const { return m_DescriptionFileName; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetHorizontalFrameCount() const { return m_HorizontalFrameCount; }
    int32_t GetPadding() const { return m_Padding; }
    bool IsSeparateFrames() const { return m_SeparateFrames; }
    int32_t GetUseAlphaChannel() const { return m_UseAlphaChannel; }
    bool IsPlaceholder() const { return m_Placeholder; }

private:
    struct FrameCopy;

    void CheckDescriptionFile();
    // Applies the grid keys; rowCount is used only when given.
    void SetGrid(bool hasColumns, int32_t columns, bool hasFrames, int32_t frames, bool hasRows, int32_t rows);
    const std::string& GetLoadName() const;
    void LoadData(ResourceManager& manager);
    bool MergeMask(ResourceManager& manager, const std::vector<FrameCopy>& copies, int32_t width, int32_t height,
                   bool pad);

    boost::weak_ptr<Renderer> m_Renderer;
    std::string m_MaskFileName;
    std::string m_DescriptionFileName;
    std::unordered_map<std::string, boost::shared_ptr<Image>> m_Images;
    boost::shared_ptr<ImageLoader> m_Loader;
    int32_t m_FrameCount = 1;
    int32_t m_HorizontalFrameCount = 1;
    int32_t m_Padding = PADDING_RENDERER;
    bool m_SeparateFrames = false;
    int32_t m_UseAlphaChannel = ALPHA_DETECT;
    bool m_Placeholder = false;
};

}  // namespace KX2
