// vantor-pack: writes the bundles of a content folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/BundlePacker.h"
#include "engine/EngineStates.h"

namespace {

const char* kUsage =
    "usage: vantor-pack CONTENT_DIR OUT_DIR [--version A.B.C.D]\n"
    "\n"
    "Writes the bundles of CONTENT_DIR into OUT_DIR (the streaming-assets folder of a client):\n"
    "  Lua/**     scripts -> Lua/lua.vantor3d, Lua/Include/** -> Lua/lua_include.vantor3d\n"
    "  Assets/**  assets  -> res/<folder>.vantor3d (one bundle per file in single-file folders)\n"
    "  Scenes/*   scenes  -> res/scene_<name>.vantor3d\n"
    "plus the manifest bundle StreamingAssets and version.vantor3d (default version 1.0.0.0).\n"
    "OUT_DIR is replaced as a whole, so it must be missing, empty or an earlier pack's output\n"
    "(which holds the marker OUT_DIR/.vantor-pack), and neither hold nor lie inside CONTENT_DIR.\n"
    "\n"
    "  --version V   the bundle version written into version.vantor3d\n"
    "  -h, --help    this text\n";

}  // namespace

int main(int argc, char** argv) {
    // The engine state the packer reads and writes through (it runs without the client's services).
    vantor::engine::Runtime runtime({vantor::engine::EngineStates()});
    vantor::assets::BundlePacker::Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantor-pack: --version needs a value\n%s", kUsage);
                return 2;
            }
            o.version = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "vantor-pack: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    o.contentDir = positional[0];
    o.outDir = positional[1];
    o.progress = [](size_t i, size_t n, const std::string& name) {
        std::fprintf(stderr, "[%zu/%zu] %s\n", i, n, name.c_str());
    };
    try {
        auto r = vantor::assets::BundlePacker::Pack(o);
        for (const std::string& f : r.skipped)
            std::fprintf(stderr, "vantor-pack: skipped %s (not in Lua/, Assets/ or the scenes folder)\n", f.c_str());
        std::printf("vantor-pack: %zu files into %zu bundles in %s (version %s)\n", r.files, r.bundles.size(),
                    o.outDir.c_str(), o.version.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantor-pack: %s\n", e.what());
        return 1;
    }
}
