/*
 * Loads a font resource from a property file. Load reads the file's "font" node, and
 * ReadDescription builds a BitmapFont from it, adding one FontLayer for each node in its "layers"
 * vector. CreateSubImage loads each picture and mask as a private ResourceImage, and the font
 * keeps only that resource's Image. Failures set the resource's error status, but Load still marks
 * the resource loaded. The font lives in m_Object from Load until Unload, and Load expects
 * m_Object to be empty.
 */
#include "engine/io/ResourceFont.h"

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/core/StringHelpers.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Image.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/ResourceImage.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// A layer that names no colour draws in the colour of a font without layers.
const uint32_t kDefaultLayerColor = 0xFF000000u;

}  // namespace

ResourceFont::ResourceFont(const boost::weak_ptr<Renderer>& renderer) : m_Renderer(renderer) {}

ResourceFont::~ResourceFont() = default;

void ResourceFont::SetProperties(const PropertyNode* node) {
    ResourceObject::SetProperties(node);
    KX2_ASSERT(!m_FileName.empty(), "Filename empty, are you using an old font?");
}

void ResourceFont::Setup(const LuaVar& desc) {
    ResourceObject::Setup(desc);
    KX2_ASSERT(!m_FileName.empty(), "Filename empty, are you using an old font?");
}

void ResourceFont::Load(ResourceManager& manager) {
    // Load runs only on an unloaded resource: Unload resets m_Object, and a second Load without it
    // trips this assertion.
    KX2_ASSERT(m_Object == 0, "");
    m_IsLoaded = false;
    PropertyStore store;
    // The description is read from the same archive kind as the resource, and CreateSubImage
    // passes that kind on to the pictures.
    store.SetArchiveType(m_ArchiveType);
    if (m_FileName.empty() || !store.Load(m_FileName)) {
        // A missing or unreadable file still ends loaded, with an error status;
        // ResourceManager::GetResourceObject then reports the resource as null instead of loading
        // it again.
        SetError(6);
        MarkLoaded();
        return;
    }
    const boost::shared_ptr<PropertyNode> node = store.GetNode("font");
    if (!node) {
        KX2_ERROR("The font description '" + m_FileName + "' has no node \"font\".");
        SetError(5);
        MarkLoaded();
        return;
    }
    // Errors from pictures inside the description only set the status; the font is built
    // regardless and then marked loaded.
    ReadDescription(*node, manager);
    MarkLoaded();
}

void ResourceFont::ReadDescription(const PropertyNode& description, ResourceManager& manager) {
    boost::shared_ptr<Image> fontImage;
    // The base picture is optional: with no "image" child, or when it fails to load, the font is
    // built with a null image.
    if (const boost::shared_ptr<PropertyNode> imageNode = description.GetNode("image")) {
        if (const boost::shared_ptr<ResourceImage> sub = CreateSubImage(*imageNode, manager)) fontImage = sub->GetImage();
    }
    m_Object = boost::make_shared<BitmapFont>(&description, fontImage);
    if (const boost::shared_ptr<PropertyVector> layers = description.GetVector("layers")) {
        for (const AbstractPropertyPtr& entry : layers->GetProperties()) {
            const PropertyNode* layerNode = dynamic_cast<const PropertyNode*>(entry.get());
            // Entries of "layers" that are not nodes are skipped without an error.
            if (layerNode == nullptr) continue;
            const boost::shared_ptr<ResourceImage> sub = CreateSubImage(*layerNode, manager);
            Color color;
            // A "color" string is parsed with StringToInt and cast to an unsigned ARGB value; a
            // layer without one gets kDefaultLayerColor.
            color.SetARGB(layerNode->HasProperty("color")
                              ? static_cast<uint32_t>(StringToInt(layerNode->GetString("color")))
                              : kDefaultLayerColor);
            // A layer whose picture is missing or failed still joins the font, with a null image.
            const boost::shared_ptr<FontLayer> layer = boost::make_shared<FontLayer>(
                sub ? sub->GetImage() : boost::shared_ptr<Image>(), BitmapFont::ReadNumber(*layerNode, "padding"), color);
            if (const boost::shared_ptr<PropertyVector> chars = layerNode->GetVector("chars")) {
                for (const AbstractPropertyPtr& charEntry : chars->GetProperties()) {
                    const PropertyNode* charNode = dynamic_cast<const PropertyNode*>(charEntry.get());
                    if (charNode == nullptr) continue;
                    // Each char entry stores its position (sx, sy) under the character ReadChar
                    // reads; when a character appears twice, the later assignment wins.
                    layer->EditCharPositions()[BitmapFont::ReadChar(*charNode)] = {BitmapFont::ReadNumber(*charNode, "sx"),
                                                                                    BitmapFont::ReadNumber(*charNode, "sy")};
                }
            }
            m_Object->AddLayer(layer);
        }
    }
}

boost::shared_ptr<ResourceImage> ResourceFont::CreateSubImage(const PropertyNode& node, ResourceManager& manager) {
    // Picture names are relative to the folder of the description file.
    const std::string folder = GetDirectoryOnly(m_FileName);
    const std::string imageFile = node.HasProperty("image") ? JoinPath(folder, node.GetString("image")) : "";
    const std::string maskFile = node.HasProperty("mask") ? JoinPath(folder, node.GetString("mask")) : "";
    // With neither key there is nothing to load, and no error is set.
    if (imageFile.empty() && maskFile.empty()) return boost::shared_ptr<ResourceImage>();
    boost::shared_ptr<ResourceImage> image =
        boost::make_shared<ResourceImage>(imageFile, m_Renderer, maskFile, 1, ResourceImage::PADDING_OFF);
    image->SetArchiveType(m_ArchiveType);
    // The picture loads synchronously inside the font's own Load and is registered in no section.
    image->Load(manager);
    if (image->GetError() == -1) return image;
    // The picture's error and reason become the font's, so one failed picture fails the whole font
    // resource.
    SetError(image->GetError(), image->GetErrorReason());
    return boost::shared_ptr<ResourceImage>();
}

boost::shared_ptr<BaseObject> ResourceFont::GetObject() { return m_Object; }

void ResourceFont::Unload() {
    ResourceObject::Unload();
    m_Object.reset();
}

bool ResourceFont::Equals(const ResourceObject* object) const {
    KX2_ASSERT(object != 0, "");
    return dynamic_cast<const ResourceFont*>(object) != nullptr && ResourceObject::Equals(object);
}

std::string ResourceFont::ToString() const {
    return ResourceObject::ToString() + FormatString(" Object: %s; ", m_Object ? "not 0" : "NULL");
}

}  // namespace KX2
