// scenepaint [FOLDER]: paints the holiday scene's pictures and writes them as
// PNG into FOLDER (the bundled ones live in data/images/screensaver).
#include <cstdio>

#include "tools/scenepaint/Scene.h"
#include "tools/emberwriter/ImageEncode.h"

using namespace ScenePaint;

namespace {

// Encodes the canvas as PNG and writes it to folder/name. On success it prints the path, the
// picture's size and the PNG's byte count to stdout. On a failed write it reports to stderr and
// returns false, so main can go on with the other pictures.
bool Write(const std::string& folder, const std::string& name, const Canvas& canvas) {
    const std::string path = folder + "/" + name;
    const auto png = EmberTools::EncodePng(canvas.Bytes().data(), canvas.Width(), canvas.Height());
    if (!EmberTools::WriteFile(path, png)) {
        std::fprintf(stderr, "scenepaint: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s %dx%d %zu bytes\n", path.c_str(), canvas.Width(), canvas.Height(), png.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument, the pictures are written into the current folder.
    const std::string folder = argc > 1 ? argv[1] : ".";
    bool ok = Write(folder, "bg.png", PaintRoom());
    // Write comes before && ok, so each picture is still written after an earlier failure, and ok
    // only records whether any write failed.
    ok = Write(folder, "bg_lit.png", PaintRoomFireLight()) && ok;
    // Each window rectangle is 174 x 224. The two windows sit mirrored in the 800-wide scene: 48
    // from the left edge and 800 - 752 = 48 from the right.
    ok = Write(folder, "window_front_l.png", PaintWindowFront(48, 68, 222, 292)) && ok;
    ok = Write(folder, "window_front_r.png", PaintWindowFront(578, 68, 752, 292)) && ok;
    // Eight 128 x 112 frames in 4 columns fill two rows.
    ok = Write(folder, "fire.png", PaintFire(8, 4, 128, 112)) && ok;
    for (const Bumper& bumper : PaintBumpers(4)) {
        ok = Write(folder, "bumper_" + bumper.name + ".png", bumper.frames) && ok;
        ok = Write(folder, "dream_" + bumper.name + ".png", bumper.dream) && ok;
    }
    ok = Write(folder, "image_missing.png", PaintImageMissing()) && ok;
    ok = Write(folder, "image_error.png", PaintImageError()) && ok;
    // Exits with 0 when every write succeeded and 1 when any failed.
    return ok ? 0 : 1;
}
