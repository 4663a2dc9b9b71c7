#pragma once

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/core/Assert.h"
#include "engine/io/ResourceObject.h"

namespace KX2 {

class ImageFrame;

enum eMaskType : int32_t {
    // 8 bits per pixel: the alpha values.
    MASK_ALPHAMASK = 0,
    // 1 bit per pixel, most significant bit first, rows not padded.
    MASK_BITMASK = 1,
    // 32 bits per pixel: a colour look-up picture.
    MASK_COLORLUT = 2,
};

// The values of a mask, row after row; new data is all 0.
class MaskData {
public:
    MaskData(int32_t width, int32_t height, int32_t bpp);
    virtual ~MaskData();
    MaskData(const MaskData&) = delete;
    MaskData& operator=(const MaskData&) = delete;

    std::vector<uint8_t> m_Data;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Bpp;
};

// Per-pixel mask values of one picture: hit tests of buttons (as a bit mask)
// and alpha channels that image resources take from a second file. Loaded
// from a PNG file, or cut from the alpha of an image frame.
class Mask : public ResourceObject {
public:
    typedef ResourceFactory<Mask> _Factory;

    Mask();
    explicit Mask(float threshold);
    // A mask of that file, for resources that load one of their own.
    Mask(const std::string& fileName, int32_t type, float threshold);
    // Not for MASK_COLORLUT: a frame gives alpha values only.
    Mask(const boost::shared_ptr<ImageFrame>& imageFrame, int32_t typeToCreate, float threshold);
    ~Mask() override;

    void SetProperties(const PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Load(ResourceManager& manager) override;
    boost::shared_ptr<BaseObject> GetObject() override;
    void Unload() override;
    bool Equals(const ResourceObject* object) const override;
    std::string ToString() const override;

    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // The value of pixel (x, y); null (reported) without data, outside the
    // mask or for an element type of another size than the data's.
    template <typename T>
    T* GetData(int32_t x, int32_t y);
    // An alpha mask becomes a bit mask with the mask's threshold, for every
    // user of the mask.
    void ToBitMask();
    // Whether pixel (x, y) of a bit mask is set; reported and false outside
    // the mask or for another kind.
    bool GetBit(int32_t x, int32_t y) const;
    // Takes effect at the next conversion to a bit mask.
    void SetBitmaskThreshold(float threshold);
    // The live mask a script's box refers to, or empty.
    static boost::shared_ptr<Mask> FromBoxPointer(const void* pointer);

    int32_t GetType() const { return m_Type; }
    float GetBitmaskThreshold() const { return m_BitmaskThreshold; }
    const MaskData* GetMaskData() const { return m_MaskData.get(); }

private:
    void Load();
    void InternalToBitMask();
    void SetFile(const std::string& fileName, int32_t type);
    void CheckThreshold() const;

    std::unique_ptr<MaskData> m_MaskData;
    int32_t m_Type = MASK_ALPHAMASK;
    float m_BitmaskThreshold = 0.5f;
};

template <typename T>
T* Mask::GetData(int32_t x, int32_t y) {
    KX2_ASSERT(m_MaskData, "");
    if (!m_MaskData) return nullptr;
    KX2_ASSERT(m_MaskData->m_Bpp == sizeof(T) * 8, "");
    if (m_MaskData->m_Bpp != static_cast<int32_t>(sizeof(T) * 8)) return nullptr;
    const bool inside = x >= 0 && y >= 0 && x < m_MaskData->m_Width && y < m_MaskData->m_Height;
    KX2_ASSERT(inside, "Mask position outside the mask");
    if (!inside) return nullptr;
    return reinterpret_cast<T*>(m_MaskData->m_Data.data()) + static_cast<size_t>(y) * m_MaskData->m_Width + x;
}

}  // namespace KX2
