// vantor-pack: writes the bundles of a content folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/BundlePacker.h"
#include "engine/EngineStates.h"
#include "main/PlayerCommand.h"
#include "services/GameServices.h"

#ifndef VANTOR_VERSION
#define VANTOR_VERSION "0.0.0"
#endif

namespace {

// The first line of --help: the tool and its version, the project's (--version sets the bundles').
const char* kTitle = "vantor-pack " VANTOR_VERSION ": the bundle packer of the Vantor client\n";

const char* kUsage =
    "usage: vantor-pack CONTENT_DIR OUT_DIR [--version A.B.C.D]\n"
    "\n"
    "Writes the bundles of CONTENT_DIR into OUT_DIR (the streaming-assets folder of a client):\n"
    "  Lua/**      scripts -> Lua/lua.vantor3d, Lua/Include/** -> Lua/lua_include.vantor3d\n"
    "              (Lua/VantorBase.lua, optional, replaces the client's built-in base script)\n"
    "  Assets/**   assets  -> res/<folder>.vantor3d (one bundle per file in single-file folders)\n"
    "  scenes/**   scenes  -> res/scene_<name>.vantor3d (spelled 'scenes', as the client reads it)\n"
    "  Video/**    video files, copied as they are -> Video/**\n"
    "plus the manifest bundle StreamingAssets and version.vantor3d (default version 1.0.0.0).\n"
    "settings.json and Resources/ (the built-in resources) stay in the content folder, which\n"
    "the client reads them from; any other file is listed as skipped.\n"
    "Settings, scenes, prefabs, shaders, materials and navigation meshes are read first with the\n"
    "client's own readers: a file they refuse is reported as FILE:LINE: REASON and nothing is\n"
    "written (exit 1).\n"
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
            std::fputs(kTitle, stdout);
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
    // The content is read as the client reads it: with every type the client registers.
    vantor::cli::PlayerCommand::RegisterTypes();
    o.checkStates = vantor::services::GameServices::Layers();
    try {
        auto r = vantor::assets::BundlePacker::Pack(o);
        for (const std::string& f : r.keptInContent)
            std::fprintf(stderr, "vantor-pack: kept in the content folder %s (%s)\n", f.c_str(),
                         f == "settings.json" ? "read at start-up" : "built-in resources");
        for (const std::string& f : r.skipped)
            std::fprintf(stderr, "vantor-pack: skipped %s (not in Lua/, Assets/ or scenes/)\n", f.c_str());
        std::printf("vantor-pack: %zu files into %zu bundles in %s (version %s)\n", r.files, r.bundles.size(),
                    o.outDir.c_str(), o.version.c_str());
        return 0;
    } catch (const vantor::assets::BundlePacker::ContentError& e) {
        // One line per refused file, as a compiler reports: editors jump to FILE:LINE.
        for (const std::string& p : e.problems()) std::fprintf(stderr, "%s\n", p.c_str());
        std::fprintf(stderr, "vantor-pack: %zu content file%s refused; nothing written\n", e.problems().size(),
                     e.problems().size() == 1 ? "" : "s");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantor-pack: %s\n", e.what());
        return 1;
    }
}
