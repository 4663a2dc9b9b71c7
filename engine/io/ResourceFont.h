#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/io/ResourceObject.h"

namespace KX2 {

class BitmapFont;
class Renderer;
class ResourceImage;

// The resource kind "Font": a font description file whose pictures, named
// relative to the description's folder, load as image resources of their own.
class ResourceFont : public ResourceObject {
public:
    // The factory of "Font", which holds the renderer.
    typedef HoldingResourceFactory<ResourceFont, Renderer> _Factory;

    explicit ResourceFont(const boost::weak_ptr<Renderer>& renderer);
    ~ResourceFont() override;

    void SetProperties(const PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Load(ResourceManager& manager) override;
    boost::shared_ptr<BaseObject> GetObject() override;
    void Unload() override;
    bool Equals(const ResourceObject* object) const override;
    std::string ToString() const override;

    // Builds the font of a description node: the "font" node of the file.
    void ReadDescription(const PropertyNode& description, ResourceManager& manager);
    // The loaded image resource of a node's "image" and "mask", or null
    // (without both, or when it failed: then its status is the font's).
    boost::shared_ptr<ResourceImage> CreateSubImage(const PropertyNode& node, ResourceManager& manager);

private:
    boost::weak_ptr<Renderer> m_Renderer;
    boost::shared_ptr<BitmapFont> m_Object;
};

}  // namespace KX2
