// The font description reader on damaged input: the font resource builds a
// font from the description (its pictures cannot load without a renderer),
// which then lays out and measures texts of every kind of character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/graphics/BitmapFont.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/ResourceFont.h"
#include "engine/io/ResourceManager.h"
#include "engine/math/Quad.h"
#include "fuzz/ScratchFolder.h"

namespace {

// Plain letters, a "#", spaces, look-alikes with and without their
// stand-ins, and a character no font has.
const char* const kTexts[] = {
    "AVATAR To.", "#;,", "\xC2\xA0 \xE2\x80\x82\xE3\x80\x80", "\xE2\x80\x9C\xE2\x80\x93\xE2\x9D\x9B\xC2\xB0",
    "\xF0\x9F\x99\x82", "",
};

void Exercise(KX2::BitmapFont& font) {
    KX2::Quad quad;
    for (const char* text : kTexts) {
        const KX2::UTF8String string(text);
        for (int32_t type = 0; type < KX2::FONT_WIDTH_COUNT; ++type) {
            font.GetTextWidth(string, 1.5f, type, 0, -1);
            font.GetTextWidth(string, 0.0f, type, 1, 2);
        }
        KX2::FontCharPositions positions;
        font.GetCharPositions(string, positions, 0.0f, 0, -1);
        if (positions.size() != string.Length()) std::abort();
        for (KX2::UTF8String::iterator it(string); !it.IsAtEnd(); ++it) {
            for (int32_t layer = 0; layer < font.GetLayerCount(); ++layer) {
                font.GetCharacterShape(font.ResolveCharacter(*it), *font.GetLayer(layer), quad);
            }
        }
    }
    font.GetLineHeight();
    font.IsEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = KX2Fuzz::ScratchFolder("font") + "font.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    KX2::PropertyStore store(path);
    store.SetArchiveType(KX2::ARCHIVE_FILE);
    store.LoadFiles();
    const boost::shared_ptr<KX2::PropertyNode> description = store.GetNode("font");
    if (!description) return 0;
    KX2::ResourceFont resource((boost::weak_ptr<KX2::Renderer>()));
    KX2::ResourceManager manager;
    resource.ReadDescription(*description, manager);
    if (const boost::shared_ptr<KX2::BitmapFont> font =
            boost::dynamic_pointer_cast<KX2::BitmapFont>(resource.GetObject())) {
        Exercise(*font);
    }
    return 0;
}
