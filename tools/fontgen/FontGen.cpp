// fontgen FONT PIXELS FOLDER NAME
// renders an outline font through FreeType into a bitmap font: FOLDER/NAME.xml
// (the description), FOLDER/NAME.png (the glyphs' coverage, grey) and
// FOLDER/NAME_outline.png (the coverage grown by one pixel, in cells one
// pixel wider on every side). Both pages are masks, so the engine gives them
// the colours of the font's layers: a white fill over a black outline.
//
// The bundled font: fontgen /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 16 data/fonts default
#include <ft2build.h>
#include FT_FREETYPE_H

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/imagewriter/ImageWriter.h"

namespace {

// Glyphs are laid 16 cells to a row; each glyph's ix and iy come from this count.
const int kColumns = 16;
// This is the number of pixels the outline grows each glyph by, also written as the outline
// layer's padding.
const int kOutline = 1;

// Holds one rendered glyph: its bitmap size and bearings, its advance in whole pixels, packed
// coverage bytes, and its cell on the pages.
struct Glyph {
    uint32_t codePoint = 0;
    int width = 0, rows = 0;
    int left = 0, top = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;
    // These are the cell's column and row, set in main from the glyph's position among rendered
    // glyphs.
    int ix = 0, iy = 0;
};

// Printable ASCII and Latin-1, and the typographic quotes, dashes and signs
// that texts use most.
std::vector<uint32_t> CharacterSet() {
    std::vector<uint32_t> set;
    for (uint32_t c = 0x21; c <= 0x7E; ++c) set.push_back(c);
    for (uint32_t c = 0xA1; c <= 0xFF; ++c) {
        // The soft hyphen is left out.
        if (c != 0xAD) set.push_back(c);
    }
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu, 0x2122u}) {
        set.push_back(c);
    }
    return set;
}

// Letters and digits as themselves, everything else as "#" and hexadecimal.
std::string CharText(uint32_t c) {
    // Only ASCII reaches isalnum, so Latin-1 letters are always written as hexadecimal: 'A' stays
    // A, while 0xE9 becomes #E9.
    if (c < 0x80 && std::isalnum(static_cast<int>(c))) return std::string(1, static_cast<char>(c));
    char text[16];
    std::snprintf(text, sizeof text, "#%X", c);
    return text;
}

// In a kerning group a character is itself unless it separates or escapes.
std::string KernText(uint32_t c) {
    // The kerning text uses ',' between groups and '#…;' escapes, so those characters and XML's
    // specials are escaped: ',' becomes #2c;.
    if (c >= 0x21 && c < 0x7F && c != ',' && c != '#' && c != ';' && c != '"' && c != '&' && c != '<' &&
        c != '>') {
        return std::string(1, static_cast<char>(c));
    }
    char text[16];
    std::snprintf(text, sizeof text, "#%x;", c);
    return text;
}

bool Render(FT_Face face, uint32_t codePoint, Glyph& glyph) {
    // Characters the font lacks are skipped instead of rendering its missing-glyph box.
    if (FT_Get_Char_Index(face, codePoint) == 0) return false;
    if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    // Only 8-bit grey bitmaps are accepted, since coverage is copied one byte per pixel.
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    glyph.codePoint = codePoint;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.rows = static_cast<int>(slot->bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // The advance is in 26.6 fixed point, and adding 32 rounds it: 600 (9.375 px) gives (600 + 32)
    // >> 6 = 9.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    for (int y = 0; y < glyph.rows; ++y) {
        // Rows are read by pitch but stored width bytes apart, so the coverage is packed.
        const uint8_t* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
        glyph.coverage.insert(glyph.coverage.end(), row, row + glyph.width);
    }
    return true;
}

uint8_t CoverageAt(const Glyph& glyph, int x, int y) {
    // Outside the bitmap counts as empty, so the grown outline can spread past the glyph's own
    // edge.
    if (x < 0 || y < 0 || x >= glyph.width || y >= glyph.rows) return 0;
    return glyph.coverage[static_cast<size_t>(y * glyph.width + x)];
}

// The glyph page, or with a border the outline page: each glyph's cell of
// cellWidth x cellHeight plus the border on every side, its coverage grown
// by the border.
std::vector<uint8_t> Page(const std::vector<Glyph>& glyphs, int cellWidth, int cellHeight, int border,
                          int& width, int& height) {
    // The row count rounds up: 200 glyphs need 13 rows of 16.
    const int rows = (static_cast<int>(glyphs.size()) + kColumns - 1) / kColumns;
    width = kColumns * (cellWidth + 2 * border);
    height = rows * (cellHeight + 2 * border);
    std::vector<uint8_t> page(static_cast<size_t>(width * height), 0);
    for (const Glyph& glyph : glyphs) {
        const int x0 = glyph.ix * (cellWidth + 2 * border);
        const int y0 = glyph.iy * (cellHeight + 2 * border);
        // With a border, each pixel takes the maximum coverage within border pixels of it, a
        // square dilation. The source is offset so the glyph sits border pixels into its cell.
        // With border 0 this is a plain copy.
        for (int y = 0; y < glyph.rows + 2 * border; ++y) {
            for (int x = 0; x < glyph.width + 2 * border; ++x) {
                uint8_t value = 0;
                for (int dy = -border; dy <= border; ++dy) {
                    for (int dx = -border; dx <= border; ++dx) {
                        value = std::max(value, CoverageAt(glyph, x - border + dx, y - border + dy));
                    }
                }
                page[static_cast<size_t>((y0 + y) * width + x0 + x)] = value;
            }
        }
    }
    return page;
}

// Kerning of the ASCII pairs, grouped by amount and first character.
std::string Kerning(FT_Face face, const std::vector<Glyph>& glyphs) {
    // A face without kerning data gets no kerning vector.
    if (!FT_HAS_KERNING(face)) return std::string();
    std::map<int, std::map<uint32_t, std::string>> groups;
    for (const Glyph& first : glyphs) {
        // Only pairs of ASCII characters are measured.
        if (first.codePoint >= 0x7F) continue;
        for (const Glyph& second : glyphs) {
            if (second.codePoint >= 0x7F) continue;
            FT_Vector delta;
            if (FT_Get_Kerning(face, FT_Get_Char_Index(face, first.codePoint),
                               FT_Get_Char_Index(face, second.codePoint), FT_KERNING_DEFAULT, &delta) != 0) {
                continue;
            }
            // The 26.6 amount is shifted down with no rounding, so positive kerning under a pixel
            // becomes 0 and is left out.
            const int amount = static_cast<int>(delta.x >> 6);
            // Partners collect per amount and then per first character; the maps keep both in
            // ascending order.
            if (amount != 0) groups[amount][first.codePoint] += KernText(second.codePoint);
        }
    }
    std::string xml;
    for (const auto& amount : groups) {
        std::string chars;
        for (const auto& group : amount.second) {
            // Groups are joined by commas. For example, amount -1 with 'A' before 'V' and 'W', and
            // 'T' before 'o', gives chars AVW,To.
            chars += (chars.empty() ? "" : ",") + KernText(group.first) + group.second;
        }
        xml += "      <Kern width=\"" + std::to_string(amount.first) + "\" chars=\"" + chars + "\"/>\n";
    }
    return xml;
}

std::string Description(FT_Face face, const std::vector<Glyph>& glyphs, int cellWidth, int cellHeight,
                        const std::string& name, int pixels) {
    // Ascender and line height come from the sized face in 26.6 units and are rounded to pixels;
    // the ascender becomes the baseline.
    const int ascender = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    const int lineHeight = static_cast<int>((face->size->metrics.height + 32) >> 6);
    int spaceWidth = 0;
    // The space is not in the character set, so its advance is measured here; if it fails to load,
    // spacewidth stays 0.
    if (FT_Load_Char(face, ' ', FT_LOAD_DEFAULT) == 0) spaceWidth = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    xml += "<!-- Written by tools/fontgen from " + std::string(face->family_name) + " " + face->style_name + " at " +
           std::to_string(pixels) + " pixels. -->\n<root>\n";
    xml += "  <Font id=\"font\" spacewidth=\"" + std::to_string(spaceWidth) + "\" lineheight=\"" +
           std::to_string(lineHeight) + "\" baseline=\"" + std::to_string(ascender) + "\">\n";
    xml += "    <Image id=\"image\" mask=\"" + name + ".png\"/>\n    <Vector id=\"chars\">\n";
    for (const Glyph& glyph : glyphs) {
        char line[256];
        // by turns FreeType's top bearing, measured up from the baseline, into pixels down from
        // the ascender: ascender 15 and top 11 give 4. sx and sy are the cell's corner on the
        // glyph page, not the outline page.
        std::snprintf(line, sizeof line,
                      "      <Char c=\"%s\" width=\"%d\" sw=\"%d\" sh=\"%d\" bx=\"%d\" by=\"%d\" sx=\"%d\" sy=\"%d\" "
                      "ix=\"%d\" iy=\"%d\"/>\n",
                      CharText(glyph.codePoint).c_str(), glyph.advance, glyph.width, glyph.rows, glyph.left,
                      ascender - glyph.top, glyph.ix * cellWidth, glyph.iy * cellHeight, glyph.ix, glyph.iy);
        xml += line;
    }
    xml += "    </Vector>\n";
    const std::string kerning = Kerning(face, glyphs);
    // The kerning vector is written only when some ASCII pair kerns.
    if (!kerning.empty()) xml += "    <Vector id=\"newkerning\">\n" + kerning + "    </Vector>\n";
    xml += "    <Vector id=\"layers\">\n";
    xml += "      <Layer color=\"#FFFFFFFF\" padding=\"0\"/>\n";
    // The second layer draws the outline page, with padding equal to the pixels each cell grew by
    // on every side.
    xml += "      <Layer mask=\"" + name + "_outline.png\" color=\"#FF000000\" padding=\"" + std::to_string(kOutline) +
           "\"/>\n";
    xml += "    </Vector>\n  </Font>\n</root>\n";
    return xml;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: fontgen FONT PIXELS FOLDER NAME\n", stderr);
        return 2;
    }
    const int pixels = std::atoi(argv[2]);
    const std::string folder = std::string(argv[3]) + "/";
    const std::string name = argv[4];
    FT_Library library;
    FT_Face face;
    // A non-numeric or non-positive size ends here with exit code 1, since atoi gives 0 for text.
    if (pixels <= 0 || FT_Init_FreeType(&library) != 0) return 1;
    if (FT_New_Face(library, argv[1], 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels))) {
        std::fprintf(stderr, "fontgen: cannot use the font %s\n", argv[1]);
        return 1;
    }
    std::vector<Glyph> glyphs;
    int cellWidth = 0, cellHeight = 0;
    for (uint32_t c : CharacterSet()) {
        Glyph glyph;
        if (!Render(face, c, glyph)) continue;
        // Positions count only glyphs that rendered, so skipped characters leave no gap in the
        // grid.
        glyph.ix = static_cast<int>(glyphs.size()) % kColumns;
        glyph.iy = static_cast<int>(glyphs.size()) / kColumns;
        // A pixel between cells keeps filtering from reaching the neighbour.
        cellWidth = std::max(cellWidth, glyph.width + 1);
        cellHeight = std::max(cellHeight, glyph.rows + 1);
        glyphs.push_back(glyph);
    }
    int width = 0, height = 0;
    // Border 0 gives the plain glyph page. The outline call below then overwrites width and height
    // with its larger size.
    const std::vector<uint8_t> page = Page(glyphs, cellWidth, cellHeight, 0, width, height);
    bool ok = ImageWriter::WriteFile(folder + name + ".png",
                                     ImageWriter::EncodePng(width, height, PNG_COLOR_TYPE_GRAY, 8, page));
    const std::vector<uint8_t> outline = Page(glyphs, cellWidth, cellHeight, kOutline, width, height);
    // The write sits before && ok, so it runs even after an earlier failure; ok only records
    // whether any write failed.
    ok = ImageWriter::WriteFile(folder + name + "_outline.png",
                                ImageWriter::EncodePng(width, height, PNG_COLOR_TYPE_GRAY, 8, outline)) &&
         ok;
    ok = ImageWriter::WriteFile(folder + name + ".xml", Description(face, glyphs, cellWidth, cellHeight, name, pixels)) &&
         ok;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) std::fprintf(stderr, "fontgen: cannot write into %s\n", folder.c_str());
    // Exit code 0 means all three files were written, 1 means one failed, and 2 means wrong usage.
    return ok ? 0 : 1;
}
