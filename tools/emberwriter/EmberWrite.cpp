// emberwrite: writes a sample .ember effect that uses every feature of the
// format, optionally damaged on purpose, for tests and for looking at; or the
// holiday scene's own effects.
#include "tools/emberwriter/EmberWriter.h"
#include "tools/emberwriter/SceneEffects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prints the options and returns 2, which main passes on as its exit code.
int Usage()
{
    std::fprintf(stderr,
                 "usage: emberwrite [options] OUT.ember\n"
                 "  --scene          the holiday scene's effects (data/particles/holiday.ember)\n"
                 "  --png            frames as PNG instead of 32-bit TGA\n"
                 "  --empty          no geometry, shapes or emitters\n"
                 "  --raw-frames     frames hold bytes no image reader knows\n"
                 "  --extra-byte     one byte after the end\n"
                 "  --version N      write version N instead of 0x24000\n"
                 "  --truncate N     keep only the first N bytes\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool png = false, empty = false, raw = false, scene = false;
    EmberTools::Damage damage;
    // Stays in effect unless --version gives another; strtoul with base 0 also takes 0x-prefixed
    // values, and --truncate parses the same way.
    uint32_t version = 0x24000;
    const char* out = nullptr;
    // An option missing its value, an unknown dash option, or a second output name all end in the
    // usage message.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--png")
            png = true;
        else if (arg == "--scene")
            scene = true;
        else if (arg == "--empty")
            empty = true;
        else if (arg == "--raw-frames")
            raw = true;
        else if (arg == "--extra-byte")
            damage.extraByte = true;
        else if (arg == "--version" && i + 1 < argc)
            version = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--truncate" && i + 1 < argc)
            damage.truncateTo = static_cast<size_t>(std::strtoull(argv[++i], nullptr, 0));
        else if (!arg.empty() && arg[0] != '-' && !out)
            out = argv[i];
        else
            return Usage();
    }
    if (!out)
        return Usage();
    // --empty wins over --scene, which wins over the sample; --png only affects the sample's
    // frames.
    EmberTools::EmberFile file = empty   ? EmberTools::EmberFile()
                                 : scene ? EmberTools::SceneEffects()
                                         : EmberTools::SampleFile(png);
    // The version is set after the choice, so --version applies to all three kinds of file.
    file.version = version;
    // Every frame of every shape gets the same seven bytes; with --empty there are no shapes to
    // change.
    if (raw)
        for (auto& shape : file.shapes)
            for (auto& frame : shape.frames)
                frame.image = {'r', 'a', 'w', 0, 1, 2, 3};
    // Damage is applied inside Write, after the whole file is laid out.
    if (!EmberTools::WriteFile(out, EmberTools::Write(file, damage))) {
        std::fprintf(stderr, "emberwrite: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
