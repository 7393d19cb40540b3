// The names scripts see in the booted client, read from its interpreter (on the main thread and
// once more inside a coroutine), against the checked-in table tests/services/script_names.txt.
//
// To write the observed names back into a table (rows marked "not-built" that are still absent
// are kept):
//   VANTOR_SCRIPT_NAMES_OUT=tests/services/script_names.txt
//     build/test/tests/services/vantor_services_tests --gtest_filter='ScriptNames.*'
#include <cstdlib>
#include <set>
#include <sstream>

#include "ServicesFixture.h"
#include "engine/player/Player.h"
#include "engine/script/LuaGuard.h"

namespace servicestest {
namespace {

struct Row {
    std::string entry, member, kind;
    bool operator<(const Row& o) const { return std::tie(entry, member, kind) < std::tie(o.entry, o.member, o.kind); }
    std::string Text() const { return entry + " " + member + " " + kind; }
};

struct Table {
    std::vector<std::string> header;  // the leading comment lines
    std::set<Row> rows, notBuilt;
};

Table ReadTable(const fs::path& p) {
    Table t;
    std::istringstream in(ReadFile(p));
    std::string line;
    bool top = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            if (top) t.header.push_back(line);
            continue;
        }
        top = false;
        std::istringstream cols(line);
        Row r;
        std::string mark;
        cols >> r.entry >> r.member >> r.kind >> mark;
        EXPECT_FALSE(r.kind.empty()) << "short row: " << line;
        EXPECT_TRUE(mark.empty() || mark == "not-built") << "unknown mark: " << line;
        (mark.empty() ? t.rows : t.notBuilt).insert(r);
    }
    return t;
}

// The names as the binding layer lists them, read on the calling thread (whether it was the main
// thread is recorded).
std::vector<bool> gReadOnMain;
int ScriptNamesImpl(lua_State* L) {
    gReadOnMain.push_back(lua_pushthread(L) == 1);
    lua_pop(L, 1);
    std::string text;
    for (const engine::LuaScriptName& n : app::Lua::lua()->ScriptNames(L))
        text += n.entry + " " + n.member + " " + n.kind + "\n";
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

std::set<Row> ParseRows(const std::string& text) {
    std::set<Row> rows;
    std::istringstream in(text);
    Row r;
    while (in >> r.entry >> r.member >> r.kind) rows.insert(r);
    return rows;
}

class ScriptNames : public ServicesFixture {
protected:
    void TearDown() override {
        if (player) player->Shutdown();
        player.reset();
        ServicesFixture::TearDown();
    }
    std::string Global(const std::string& name) { return app::Lua::lua()->GetTable("_G")->RawGet(name).AsString(); }
    std::unique_ptr<engine::Player> player;
};

TEST_F(ScriptNames, EveryBoundNameMatchesTheTableOnTheMainThreadAndInACoroutine) {
    MountDemoWithMain("function Enter() end\n");
    player = std::make_unique<engine::Player>();
    for (int i = 0; i < 50 && !(CoreFoundation::App::IsInitialized() && app::Lua::lua()); ++i) {
        player->RunFrame();
        clock->Advance(0.016);
    }
    ASSERT_TRUE(CoreFoundation::App::IsInitialized() && app::Lua::lua());
    lua_State* L = app::Lua::lua()->MainThread();

    // Every preloaded class opened first, so that its members are listed too.
    for (const engine::LuaScriptName& n : app::Lua::lua()->ScriptNames(L))
        if (n.kind == "preload") app::Lua::Execute("require '" + n.entry + "'");
    // The reader reaches the scripts as an argument only, so it adds no name of its own.
    const char* kRead =
        "local read = ... ScriptNamesMain = read() "
        "ScriptNamesCo = coroutine.wrap(function() return read() end)()";
    ASSERT_EQ(luaL_loadstring(L, kRead), 0);
    lua_pushcfunction(L, engine::LuaGuard<ScriptNamesImpl>);
    gReadOnMain.clear();
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
    ASSERT_EQ(gReadOnMain, (std::vector<bool>{true, false})) << "one read on the main thread, one inside the coroutine";
    const std::string mainText = Global("ScriptNamesMain");
    EXPECT_EQ(Global("ScriptNamesCo"), mainText) << "a coroutine reads other names than the main thread";

    const fs::path tablePath = fs::path(VANTOR_SOURCE_DIR) / "tests/services/script_names.txt";
    const Table table = ReadTable(tablePath);
    std::set<Row> seen = ParseRows(mainText);
    ASSERT_FALSE(seen.empty());

    // A library with no members at all is one whose part is not built (the binder makes its table
    // anyway, for native modules): "Lib * members not-built".
    std::set<Row> emptyLibraries;
    for (const Row& r : seen)
        if (r.kind == "library" && r.member == "-") emptyLibraries.insert({r.entry, "*", "members"});
    for (const Row& r : seen)
        if (r.member != "-") emptyLibraries.erase({r.entry, "*", "members"});

    if (const char* out = std::getenv("VANTOR_SCRIPT_NAMES_OUT")) {
        std::set<Row> keep = emptyLibraries;
        for (const Row& r : table.notBuilt)
            if (!seen.count(r) && r.member != "*") keep.insert(r);
        std::set<Row> all = seen;
        all.insert(keep.begin(), keep.end());
        std::string text;
        for (const std::string& h : table.header) text += h + "\n";
        for (const Row& r : all) text += r.Text() + (keep.count(r) ? " not-built" : "") + "\n";
        std::ofstream(out, std::ios::binary) << text;
        std::cout << "wrote " << all.size() << " rows to " << out << "\n";
    }

    std::string missing, extra, nowBuilt;
    for (const Row& r : table.rows)
        if (!seen.count(r)) missing += "  " + r.Text() + "\n";
    for (const Row& r : seen) {
        if (table.notBuilt.count(r)) nowBuilt += "  " + r.Text() + "\n";
        else if (!table.rows.count(r)) extra += "  " + r.Text() + "\n";
    }
    for (const Row& r : emptyLibraries)
        if (!table.notBuilt.count(r)) extra += "  " + r.Text() + " (a library without members, not marked)\n";
    for (const Row& r : table.notBuilt)
        if (r.member == "*" && !emptyLibraries.count(r)) nowBuilt += "  " + r.Text() + "\n";
    EXPECT_TRUE(missing.empty() && extra.empty() && nowBuilt.empty())
        << "names in the table that scripts cannot see:\n"
        << missing << "names scripts see that the table lacks:\n"
        << extra << "names marked not-built that are bound now:\n"
        << nowBuilt << "to write the observed names into the table: VANTOR_SCRIPT_NAMES_OUT=" << tablePath.string()
        << " " << ::testing::internal::GetArgvs()[0] << " --gtest_filter='ScriptNames.*'";

    // A class, enumeration or preload the binder lists but cannot bind (its part is not built)
    // is in the table, marked so.
    const std::pair<const char*, Row> logged[] = {{"class", {"", "-", "class"}},
                                                  {"enumeration", {"", "-", "enum"}},
                                                  {"preloaded class", {"engine.", "-", "preload"}}};
    for (auto& e : engine::Console::Captured()) {
        for (const auto& [what, shape] : logged) {
            const std::string head = std::string("LuaAutoBinder: ") + what + " '";
            if (e.message.compare(0, head.size(), head) != 0) continue;
            Row r = shape;
            r.entry += e.message.substr(head.size(), e.message.find('\'', head.size()) - head.size());
            EXPECT_TRUE(table.notBuilt.count(r))
                << r.Text() << " is listed by the binder, not bound, and not marked not-built";
        }
    }
}

}  // namespace
}  // namespace servicestest
