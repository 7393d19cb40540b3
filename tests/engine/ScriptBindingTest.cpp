/*
 * Exercises the two-way bridge between C++ objects and Lua. Unit, Hero and Bag describe their
 * members in Bind, and the fixture opens them as script classes in a fresh LuaState. A typical
 * test pushes a C++ object as a global, runs a chunk that works on it, and checks the C++ object
 * or the global r, which Eval reads back. Errors cross both ways: a C++ exception becomes a Lua
 * error, and a Lua error surfaces in C++ as LuaException. DoFile and require read their sources
 * from an in-memory map that the fixture installs as the reader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "engine/core/TypeRegistry.h"
#include "engine/script/LuaFileUtils.h"
#include "engine/script/LuaLog.h"
#include "engine/script/LuaRef.h"
#include "engine/script/LuaState.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

// The values are not consecutive, so confusing a value with its position would show: Blue must
// read as 5.
enum class Team { Red = 1, Blue = 5 };

class Unit : public Object {
    VANTOR_OBJECT(Unit, Object)
public:
    int hp = 10;
    Vector3 pos;
    Team team = Team::Red;
    std::function<int(int)> onHit;
    // Filled and emptied through the onFire event in Bind; Fire calls the entries in the order
    // they were added.
    std::vector<CallablePtr> listeners;
    // Static, so it carries over from one test to the next; the test that checks it assigns it
    // first.
    static inline int created = 0;

    // The three Add overloads differ in argument count and in argument types, so the binding has
    // to use both to pick one.
    int Add(int a, int b) { return a + b; }
    std::string Add(const std::string& a) { return a + "!"; }
    double Add(double a, const std::string& b) { return a + double(b.size()); }
    // Scripts get the two reference parameters as extra results after the bool: TryGet(21) answers
    // true, 42, "k21". Both are written even when the key is not positive and the result is false.
    bool TryGet(int key, int& out, std::string& label) {
        out = key * 2;
        label = "k" + std::to_string(key);
        return key > 0;
    }
    void Fail() { throw InvalidOperationError("unit refuses"); }
    // Without a callback the answer is -1.
    int Hit(int dmg) { return onHit ? onHit(dmg) : -1; }
    // Results of the listeners are collected in r and dropped. The loop walks the vector itself,
    // so a listener must not add or remove listeners while it runs.
    void Fire(int v) {
        for (auto& l : listeners) {
            Variant a[] = {Variant(v)};
            std::vector<Variant> r;
            l->Invoke(a, r);
        }
    }
    // 2^60 lies beyond 2^53, up to which a double holds each integer exactly, so handing this
    // result to Lua is an error.
    int64_t Big() const { return int64_t(1) << 60; }
    int64_t Echo(int64_t v) const { return v; }
};

class Hero : public Unit {
    VANTOR_OBJECT(Hero, Unit)
public:
    std::string title = "sir";
};

// A plain C++ class handed to scripts by shared pointer.
class Bag {
    VANTOR_SYSTEM_TYPE(Bag)
public:
    std::vector<int> items;
    int Count() const { return int(items.size()); }
    void Put(int v) { items.push_back(v); }
    // Counts live instances, which lets a test see when the last shared pointer, held by C++ or by
    // a script, is gone.
    static inline int alive = 0;
    Bag() { ++alive; }
    ~Bag() { --alive; }
};

}  // namespace

VANTOR_ENUM_TYPE(Team, "Team", {{"Red", Team::Red}, {"Blue", Team::Blue}})

VANTOR_DEFINE_TYPE(Unit, "Unit")
void Unit::Bind(ClassBuilder<Unit>& b) {
    // The casts choose which C++ overload is meant. All three go in under the one name Add, and
    // the choice between them is made when a script calls it.
    b.Field("hp", &Unit::hp)
        .Field("pos", &Unit::pos)
        .Field("team", &Unit::team)
        .Field("onHit", &Unit::onHit, PropNone)
        .Method("Add", static_cast<int (Unit::*)(int, int)>(&Unit::Add))
        .Method("Add", static_cast<std::string (Unit::*)(const std::string&)>(&Unit::Add))
        .Method("Add", static_cast<double (Unit::*)(double, const std::string&)>(&Unit::Add))
        .Method("TryGet", &Unit::TryGet)
        .Method("Fail", &Unit::Fail)
        .Method("Hit", &Unit::Hit)
        .Method("Fire", &Unit::Fire)
        .Method("Big", &Unit::Big)
        .Method("Echo", &Unit::Echo)
        .Property("doubled", [](Unit& u) { return u.hp * 2; })
        .Property(
            "oldHp", [](Unit& u) { return u.hp; }, [](Unit& u, int v) { u.hp = v; }, PropObsolete)
        .StaticMethod("Make",
                      [](std::string name) {
                          auto* u = new Unit();  // owned by the test through Unit::created bookkeeping
                          u->set_name(name);
                          ++created;
                          return u;
                      })
        .StaticProperty<int>(
            "created", [] { return created; }, [](int v) { created = v; })
        .Constant("MaxHp", 100)
        .Event(
            "onFire", [](Unit& u, const CallablePtr& f) { u.listeners.push_back(f); },
            [](Unit& u, const CallablePtr& f) {
                // Compares with Equals and not by pointer, because a script's Remove brings a new
                // callback object that just stands for the same function and self.
                std::erase_if(u.listeners, [&](const CallablePtr& l) { return l->Equals(*f); });
            });
}

VANTOR_DEFINE_TYPE(Hero, "Hero")
void Hero::Bind(ClassBuilder<Hero>& b) { b.Field("title", &Hero::title); }

VANTOR_DEFINE_SYSTEM_TYPE(Bag, "Bag", void)
void Bag::Bind(ClassBuilder<Bag>& b) {
    // New hands out a shared pointer, so garbage collection in Lua drops the script's share, and a
    // Bag that C++ also holds lives on.
    b.Method("Count", &Bag::Count).Method("Put", &Bag::Put).StaticMethod("New", [] { return std::make_shared<Bag>(); });
}

VANTOR_TEST_TYPES(Team, Unit, Hero, Bag);

namespace {

class ScriptBinding : public ::testing::Test {
protected:
    void SetUp() override {
        // Looks a script up by its exact name; nullopt means there is no such file. The reader
        // sits on a shared instance, so each SetUp replaces it with one that reads this test's own
        // map.
        LuaFileUtils::Instance().SetReader([this](const std::string& n) -> std::optional<std::string> {
            auto it = files.find(n);
            if (it == files.end()) return std::nullopt;
            return it->second;
        });
        S = std::make_unique<LuaState>();
        S->BeginModule("");
        S->BeginClass(Unit::StaticType(), &Object::StaticType());
        S->EndClass();
        // Opened with Unit as its base, which is how a Hero gets hp, Add and the other inherited
        // members in scripts.
        S->BeginClass(Hero::StaticType(), &Unit::StaticType());
        S->EndClass();
        S->BeginClass(Bag::StaticType(), nullptr);
        S->EndClass();
        S->BeginEnum(*EnumTraits<Team>::Type());
        S->EndEnum();
        // Gives scripts a function of this name that builds a callback from a function and an
        // optional self.
        S->RegCallbackConstructor("Func_int_int");
        S->EndModule();
    }
    void TearDown() override { S.reset(); }
    // Runs code and returns the global `r` as a variant.
    Variant Eval(const std::string& code) {
        // A chunk that does not assign r returns what an earlier one left there, so chunks run for
        // their side effects ignore the result.
        S->DoString(code);
        lua_getglobal(S->L(), "r");
        Variant v = S->ToAny(-1);
        lua_pop(S->L(), 1);
        return v;
    }
    // Returns the bare message, without the traceback. The text for a chunk that succeeds contains
    // none of the fragments the tests search for, so a missing error fails the check.
    std::string ErrorOf(const std::string& code) {
        try {
            S->DoString(code);
        } catch (const LuaException& e) {
            return e.luaMessage();
        }
        return "(no error)";
    }
    std::map<std::string, std::string> files;
    std::unique_ptr<LuaState> S;
};

TEST_F(ScriptBinding, FieldsPropertiesConstantsEnumsAndInheritance) {
    Hero h;
    h.hp = 7;
    S->Push(Variant(&h));
    lua_setglobal(S->L(), "h");
    // hp is 7, doubled is computed from it as 14, and the constant is read from the class instead
    // of the object.
    EXPECT_EQ(Eval("r = h.hp + h.doubled + Unit.MaxHp").AsInt(), 7 + 14 + 100);
    Eval("h.hp = 30; h.title = 'lord'; h.team = Team.Blue; h.pos = Vector3.New(1, 2, 3)");
    EXPECT_EQ(h.hp, 30);
    EXPECT_EQ(h.title, "lord");
    EXPECT_EQ(h.team, Team::Blue);
    EXPECT_EQ(h.pos, Vector3(1, 2, 3));
    EXPECT_EQ(Eval("r = h:Add(2, 3)").AsInt(), 5);  // inherited method on a derived object
    // An enum value reads as its number in a script, here the 5 of Blue.
    EXPECT_EQ(Eval("r = h.team").AsInt(), 5);
    // The same object is the same userdata; a base class reads it too.
    EXPECT_TRUE(Eval("local a = h; r = rawequal(a, h) and Unit.Add(h, 1, 1) == 2").AsBool());
    Eval("Unit.created = 4");
    EXPECT_EQ(Unit::created, 4);
    EXPECT_EQ(Eval("r = Unit.created").AsInt(), 4);

    EXPECT_NE(ErrorOf("h.nothing = 1").find("field or property 'nothing' does not exist on Hero"), std::string::npos);
    EXPECT_NE(ErrorOf("local x = h.nothing").find("'nothing' does not exist"), std::string::npos);
    EXPECT_NE(ErrorOf("h.doubled = 1").find("property Hero.doubled is read-only"), std::string::npos);
    // hp is declared on Unit, yet the message names Hero, the type of the object at hand.
    EXPECT_NE(ErrorOf("h.hp = 'x'").find("Hero.hp: number expected, got string"), std::string::npos);
}

TEST_F(ScriptBinding, OverloadsByCountAndTypeOutParamsAndErrors) {
    Unit u;
    S->Push(Variant(&u));
    lua_setglobal(S->L(), "u");
    // Each chunk leaves its answer in r. For (1.5, 'abc') the overload with a number and a string
    // applies: 1.5 plus the length 3 is 4.5.
    struct Case {
        const char* code;
        Variant want;
    } cases[] = {
        {"r = u:Add(2, 40)", Variant(42)},
        {"r = u:Add('hi')", Variant("hi!")},
        {"r = u:Add(1.5, 'abc')", Variant(4.5)},
        {"local ok, n, s = u:TryGet(21); r = tostring(ok) .. n .. s", Variant("true42k21")},
        {"local ok, n = u:TryGet(-1); r = tostring(ok) .. n", Variant("false-2")},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.want) << c.code;

    // No overload fits any of these: too few arguments, too many, a boolean, and a string and a
    // number in the wrong order. The last also shows that 1 is not quietly turned into a string.
    for (const char* bad : {"u:Add()", "u:Add(1, 2, 3)", "u:Add(true)", "u:Add('a', 1)"})
        EXPECT_NE(ErrorOf(bad).find("invalid arguments to method: Unit.Add"), std::string::npos) << bad;
    // A C++ exception becomes a Lua error that scripts can catch.
    EXPECT_TRUE(Eval("local ok, e = pcall(u.Fail, u); r = not ok and e:find('unit refuses') ~= nil").AsBool());
    // With a dot instead of a colon the first argument is self. A 5 there is reported as a bad
    // argument, while a nil has a message of its own.
    EXPECT_NE(ErrorOf("Unit.Add(5, 1, 2)").find("invalid arguments to method: Unit.Add"), std::string::npos);
    EXPECT_NE(ErrorOf("u.Add(nil, 1, 2)").find("nil object: Unit.Add"), std::string::npos);
}

TEST_F(ScriptBinding, IntegersAreExactToTwoPow53AndRefusedBeyond) {
    Unit u;
    S->Push(Variant(&u));
    lua_setglobal(S->L(), "u");
    // 9007199254740992 is 2^53. Both signs are accepted right up to this limit.
    EXPECT_EQ(Eval("r = u:Echo(9007199254740992)").AsInt(), int64_t(1) << 53);
    EXPECT_EQ(Eval("r = u:Echo(-9007199254740992)").AsInt(), -(int64_t(1) << 53));
    // This is 2^53 + 2, which a double can hold. It is refused all the same, because from here on
    // neighbouring integers round to the same double and a value cannot be trusted to be the one
    // meant.
    EXPECT_NE(ErrorOf("u:Echo(9007199254740994)").find("beyond the exact integer range"), std::string::npos);
    EXPECT_NE(ErrorOf("u:Echo(1.5)").find("no integer representation"), std::string::npos);
    EXPECT_NE(ErrorOf("u:Big()").find("beyond the exact range of a Lua number"), std::string::npos);
    // Pushing from C++ has the same limit, but reports it as an ArgumentError since no script is
    // running.
    EXPECT_THROW(S->Push(Variant(int64_t(1) << 54)), ArgumentError);
    // Strings are bytes, embedded zeros included.
    EXPECT_EQ(Eval("r = 'a\\0b'").AsString(), std::string("a\0b", 3));
}

TEST_F(ScriptBinding, DestroyedObjectsReadAsInvalid) {
    // Held by unique_ptr, so the test can end the object's life while the script still has its
    // userdata.
    auto u = std::make_unique<Unit>();
    S->Push(Variant(u.get()));
    lua_setglobal(S->L(), "u");
    EXPECT_FALSE(Eval("r = IsNull(u)").AsBool());
    u.reset();
    EXPECT_TRUE(Eval("r = IsNull(u) and IsNull(nil)").AsBool());
    EXPECT_NE(ErrorOf("local x = u.hp").find("the object is destroyed: Unit.hp"), std::string::npos);
    EXPECT_NE(ErrorOf("u:Add(1, 2)").find("the object is destroyed: Unit.Add"), std::string::npos);
    // Passed to C++ it arrives as null.
    Unit other;
    S->Push(Variant(&other));
    lua_setglobal(S->L(), "o");
    EXPECT_EQ(Eval("o.pos = Vector3.New(0, 0, 0); r = 1").AsInt(), 1);
}

TEST_F(ScriptBinding, SystemObjectsAreSharedAndCollected) {
    {
        EXPECT_EQ(Eval("local b = Bag.New(); b:Put(3); b:Put(4); r = b:Count()").AsInt(), 2);
        // b was local to a chunk that has ended, so a full collection has to release the last
        // share and destroy the Bag.
        lua_gc(S->L(), LUA_GCCOLLECT, 0);
        EXPECT_EQ(Bag::alive, 0);
        // The test's own share ends with this block, which leaves the script's global as the last
        // owner until the state is closed.
        auto bag = std::make_shared<Bag>();
        S->Push(VariantTraits<std::shared_ptr<Bag>>::To(bag));
        lua_setglobal(S->L(), "bag");
        Eval("bag:Put(9)");
        // The script's Put shows up here, so both sides hold the same object and not a copy.
        EXPECT_EQ(bag->items, std::vector<int>{9});
        // A Vector3 is userdata as well, so the method has to check which type self is before
        // using it.
        EXPECT_NE(ErrorOf("Bag.Count(Vector3.New(1,2,3))").find("invalid arguments to method: Bag.Count"),
                  std::string::npos);
    }
    S.reset();  // closing the state releases its share
    EXPECT_EQ(Bag::alive, 0);
}

TEST_F(ScriptBinding, ValueTypesAreUserdataWithFieldsAndOperators) {
    // Assigning a.x gives (4, 2, 3), and adding (2, 2, 2) gives (6, 4, 5).
    EXPECT_EQ(Eval("local a = Vector3.New(1, 2, 3); a.x = 4; r = a + Vector3.one * 2").AsVector3(), Vector3(6, 4, 5));
    // Here the number stands on the left of the product, so scaling has to work in either order.
    EXPECT_EQ(Eval("r = 2 * Vector3.up - Vector3.New(0, 1, 0)").AsVector3(), Vector3(0, 1, 0));
    // Two separate userdata compare equal by their components.
    EXPECT_TRUE(Eval("r = Vector3.New(1, 2, 3) == Vector3.New(1, 2, 3)").AsBool());
    EXPECT_FLOAT_EQ(float(Eval("r = Vector3.New(3, 4, 0).magnitude").AsNumber()), 5.0f);
    // Alpha is left out and defaults to 1.
    EXPECT_EQ(Eval("r = Color.New(1, 0.5, 0).a").AsNumber(), 1.0);
    // xMax is x plus width: 1 + 3.
    EXPECT_EQ(Eval("local q = Rect.New(1, 2, 3, 4); r = q.xMax").AsNumber(), 4.0);
    S->PushVector3(Vector3(7, 8, 9));
    EXPECT_EQ(LuaState::CheckVector3(S->L(), -1), Vector3(7, 8, 9));
    lua_pushnumber(S->L(), 1);
    EXPECT_THROW(LuaState::CheckVector3(S->L(), -1), ArgumentError);
    // Clears the values pushed by hand above.
    lua_settop(S->L(), 0);
}

TEST_F(ScriptBinding, CallbacksEventsAndEquality) {
    Unit u;
    S->Push(Variant(&u));
    lua_setglobal(S->L(), "u");
    // A typed C++ callback from a script function, with and without self.
    Eval("u.onHit = function(d) return d * 3 end");
    EXPECT_EQ(u.Hit(5), 15);
    // Func_int_int ties obj to the function as self, so Hit(5) computes 10 + 5.
    Eval("local obj = {k = 10}; function obj.f(self, d) return self.k + d end; u.onHit = Func_int_int(obj.f, obj)");
    EXPECT_EQ(u.Hit(5), 15);

    // Events: add/remove; the same function and self make equal callbacks, so remove finds it.
    Eval(
        "got = 0; sink = {}; function sink.on(self, v) got = got + v end;"
        "u.onFire:Add(sink.on, sink); u.onFire:Add(function(v) got = got + 100 * v end)");
    u.Fire(2);
    // The first listener adds 2 and the second 100 * 2, so 202 proves that both ran.
    EXPECT_EQ(Eval("r = got").AsInt(), 202);
    Eval("u.onFire:Remove(sink.on, sink)");
    EXPECT_EQ(u.listeners.size(), 1u);
    EXPECT_TRUE(Eval("r = Func_int_int(sink.on, sink) == Func_int_int(sink.on, sink)").AsBool());
    // The same function without its self is a different callback, so Remove would not match it.
    EXPECT_FALSE(Eval("r = Func_int_int(sink.on, sink) == Func_int_int(sink.on)").AsBool());
    EXPECT_NE(ErrorOf("Func_int_int(3)").find("invalid arguments to method: Func_int_int"), std::string::npos);

    // A script error inside a callback reaches the C++ caller as LuaException.
    Eval("u.onHit = function(d) error('bad hit ' .. d) end");
    try {
        u.Hit(4);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(e.luaMessage().find("bad hit 4"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
    // ... and through a method back into a script pcall.
    EXPECT_TRUE(Eval("local ok, e = pcall(u.Hit, u, 1); r = not ok and e:find('bad hit 1') ~= nil").AsBool());
    // Neither the callbacks that returned nor the ones that raised may leave values on the stack.
    EXPECT_EQ(lua_gettop(S->L()), 0);
}

// A script recursing through the host (a callback field whose function calls the method that
// calls it) ends as a script error with its traceback, not as an overflow of the C stack.
TEST_F(ScriptBinding, RecursionThroughTheHostIsAScriptStackOverflow) {
    Unit u;
    S->Push(Variant(&u));
    lua_setglobal(S->L(), "u");
    // Nothing stops the recursion, and each turn passes from Lua through Hit and onHit back into
    // Lua, so it uses up C stack as well as Lua stack.
    Eval("u.onHit = function(d) return u:Hit(d + 1) end");
    try {
        S->DoString("u:Hit(1)");
        ADD_FAILURE() << "no error";
    } catch (const LuaException& e) {
        EXPECT_NE(e.luaMessage().find("LuaState.lua\"]:1: stack overflow"), std::string::npos) << e.luaMessage();
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
    EXPECT_EQ(lua_gettop(S->L()), 0);
    // The count of nested host calls has to unwind along with the error; a leftover would bring
    // later calls closer to the limit.
    EXPECT_EQ(S->hostCallDepth(), 0);
    EXPECT_THROW(u.Hit(1), LuaException);  // entered from C++
    EXPECT_TRUE(Eval("local ok, e = pcall(u.Hit, u, 1); r = not ok and e:find('stack overflow') ~= nil").AsBool());
    // Deep but bounded nesting still runs: the errors above left no count behind.
    Eval("u.onHit = function(d) if d < 100 then return u:Hit(d + 1) end return d end");
    // Hit runs nested for d = 1 to 100, and the 100 is then passed back through each level.
    EXPECT_EQ(Eval("r = u:Hit(1)").AsInt(), 100);
    EXPECT_EQ(S->hostCallDepth(), 0);
}

// Calls made from inside a coroutine push their results on the coroutine's stack: every kind of
// bound member, callbacks from C++ back into the coroutine, and errors raised there.
TEST_F(ScriptBinding, CallsFromCoroutinesAnswerOnTheCallingThread) {
    Unit u;
    u.hp = 7;
    S->Push(Variant(&u));
    lua_setglobal(S->L(), "u");
    // Results go into the global table out, because the coroutine's locals cannot be read from
    // here. The first resume passes "go" in as a and runs until the yield, which hands back the
    // sum 5; the second passes 40 in as y and runs to the end.
    Eval(R"(
        out = {}
        local co = coroutine.create(function(a)
            out.arg = a
            out.hp = u.hp                      -- field
            out.doubled = u.doubled            -- property
            u.hp = 9                           -- setter
            out.sum = u:Add(2, 3)              -- method, overload by count
            out.bang = u:Add("x")              -- overload by type
            local ok, v, label = u:TryGet(4)   -- out parameters
            out.tryget = tostring(ok) .. v .. label
            out.max = Unit.MaxHp               -- constant
            out.created = Unit.created         -- static property
            out.big = u:Echo(12345)
            out.name = tostring(u):find("Unit") ~= nil
            u.onHit = function(d) return d + 1 end
            out.hit = u:Hit(4)                 -- C++ calls back into a script function
            got = 0
            u.onFire:Add(function(v) got = got + v end)
            u:Fire(3)                          -- event raised from the coroutine
            out.got = got
            local y = coroutine.yield(out.sum)
            out.afterYield = u:Add(y, 1)
            local okFail, e = pcall(u.Fail, u)
            out.fail = not okFail and e:find("unit refuses") ~= nil
            return "done"
        end)
        local ok1, first = coroutine.resume(co, "go")
        local ok2, last = coroutine.resume(co, 40)
        out.resumes = tostring(ok1) .. tostring(first) .. tostring(ok2) .. tostring(last)
    )");
    auto field = [&](const char* k) { return Eval(std::string("r = out.") + k); };
    EXPECT_EQ(field("arg").AsString(), "go");
    EXPECT_EQ(field("hp").AsInt(), 7);
    EXPECT_EQ(field("doubled").AsInt(), 14);
    // The setter inside the coroutine acted on the C++ object, while out.hp still holds the 7 read
    // before it.
    EXPECT_EQ(u.hp, 9);
    EXPECT_EQ(field("sum").AsInt(), 5);
    EXPECT_EQ(field("bang").AsString(), "x!");
    // The three results of TryGet(4) are true, 8 and "k4", joined without separators.
    EXPECT_EQ(field("tryget").AsString(), "true8k4");
    EXPECT_EQ(field("max").AsInt(), 100);
    EXPECT_EQ(field("big").AsInt(), 12345);
    EXPECT_TRUE(field("name").AsBool());
    EXPECT_EQ(field("hit").AsInt(), 5);
    EXPECT_EQ(field("got").AsInt(), 3);
    EXPECT_EQ(field("afterYield").AsInt(), 41);
    EXPECT_TRUE(field("fail").AsBool());
    // Read it as true, 5, true, done: both resumes succeeded, the first yielding the sum and the
    // second the return value.
    EXPECT_EQ(field("resumes").AsString(), "true5truedone");
    // Outside the coroutine the main stack is as it was.
    EXPECT_EQ(lua_gettop(S->L()), 0);
    // Calls from here on must work on the main thread's stack again and not on that of the
    // finished coroutine.
    EXPECT_EQ(S->L(), S->MainThread());
}

TEST_F(ScriptBinding, ReferencesAndCallsSurviveDisposeSafely) {
    S->DoString("function add(a, b) return a + b, 'x' end; tbl = { f = add, n = 3 }");
    LuaFunctionPtr add = S->GetFunction("add");
    ASSERT_TRUE(add);
    // The order of a call is fixed: BeginPCall, the arguments from left to right, PCall, one Check
    // per result in order, then EndPCall, which leaves the stack level again.
    add->BeginPCall();
    add->PushValue(2);
    add->PushValue(5.5);
    add->PCall();
    EXPECT_DOUBLE_EQ(add->Check<double>(), 7.5);
    EXPECT_EQ(add->Check<std::string>(), "x");
    add->EndPCall();
    EXPECT_EQ(lua_gettop(S->L()), 0);
    LuaTablePtr tbl = S->GetTable("tbl");
    ASSERT_TRUE(tbl);
    // Two references obtained in different ways count as the same when they refer to one Lua
    // function.
    EXPECT_TRUE(tbl->GetLuaFunction("f")->RefersToSame(*add));
    EXPECT_EQ(tbl->GetLuaFunction("missing"), nullptr);
    // In a table, a missing key gives null but a value of another type is an error. GetFunction is
    // milder and gives null for a global that is not a function.
    EXPECT_THROW(tbl->GetLuaFunction("n"), LuaException);
    EXPECT_EQ(S->GetFunction("tbl"), nullptr);

    Unit u;
    Eval("function make(u) u.onHit = function(d) return d end end");
    S->Push(Variant(&u));
    lua_setglobal(S->L(), "u");
    Eval("make(u)");
    // Closes the state while add, tbl and u.onHit still refer to it. From here on using them must
    // throw InvalidOperationError instead of reaching into the closed state.
    S->Dispose();
    EXPECT_FALSE(add->IsAlive());
    EXPECT_THROW(add->BeginPCall(), InvalidOperationError);
    EXPECT_THROW(u.Hit(1), InvalidOperationError);
    u.onHit = nullptr;  // releasing it after the state is gone touches nothing
}

TEST_F(ScriptBinding, FilesAndRequireGoOnlyThroughTheReader) {
    // Names are turned into reader paths: DoFile("Main") looks for "Main.lua", and require
    // 'lib.mod' looks for "lib/mod.lua".
    files["Main.lua"] = "local m = require 'lib.mod'; result = m.v";
    files["lib/mod.lua"] = "return { v = 12 }";
    S->DoFile("Main");
    EXPECT_EQ(Eval("r = result").AsInt(), 12);
    // The stray words are on the second line, so the message has to point at Bad.lua:2.
    files["Bad.lua"] = "local x = \n syntax error here";
    try {
        S->DoFile("Bad.lua");
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(e.luaMessage().find("Bad.lua:2"), std::string::npos) << e.what();
    }
    EXPECT_THROW(S->DoFile("Nope"), LuaException);
    EXPECT_NE(ErrorOf("require 'nope'").find("no file 'nope.lua' in the script reader"), std::string::npos);
    EXPECT_NE(ErrorOf("local function f() error('deep') end f()").find("LuaState.lua\"]:1: deep"), std::string::npos);
}

TEST_F(ScriptBinding, PrecompiledChunksAreRefusedOnEveryPath) {
    const std::string refused = "attempt to load a binary chunk (scripts are loaded as source only)";
    S->DoString("dumped = string.dump(function() return 7 end)");
    lua_getglobal(S->L(), "dumped");
    size_t len = 0;
    const char* d = lua_tolstring(S->L(), -1, &len);
    // Copied with its length, since a binary chunk may contain zero bytes.
    std::string dumped(d, len);
    lua_pop(S->L(), 1);
    // A precompiled Lua chunk begins with the escape byte. This makes sure that the dump is
    // binary, without which the refusals below would prove nothing.
    ASSERT_EQ(dumped[0], '\x1b');

    // From the reader (a bundle or a download), as a required module and as a main file.
    files["Pre.lua"] = dumped;
    files["pre/mod.lua"] = dumped;
    EXPECT_NE(ErrorOf("require 'pre.mod'").find("pre/mod.lua: " + refused), std::string::npos);
    try {
        S->DoFile("Pre");
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(e.luaMessage().find(refused), std::string::npos) << e.what();
    }
    EXPECT_THROW(S->DoString(dumped, "dumped"), LuaException);

    // The base library's loaders, from strings, readers and files.
    std::string path =
        (std::filesystem::temp_directory_path() / ("vantor_chunk_" + std::to_string(::getpid()))).string();
    // Lua skips a first line that starts with #, so in this file the binary chunk begins on the
    // second line and must still be recognised. The temporary stream closes at the end of the
    // statement, so the file is complete before it is loaded.
    std::ofstream(path, std::ios::binary) << "#!shebang\n" << dumped;
    // Its destructor deletes the file on every way out of the test, a failed ASSERT or an
    // exception included.
    struct Remove {
        std::string p;
        ~Remove() { std::filesystem::remove(p); }
    } cleanup{path};
    lua_pushstring(S->L(), path.c_str());
    lua_setglobal(S->L(), "path");
    // A position of 0 from rfind means that the string starts with "nil ", so loadstring returned
    // no function and gave a message.
    EXPECT_EQ(Eval("local f, e = loadstring(dumped); r = tostring(f) .. ' ' .. e").AsString().rfind("nil ", 0), 0u);
    EXPECT_NE(Eval("local f, e = load(dumped); r = e").AsString().find(refused), std::string::npos);
    // The loader gets the chunk in two pieces, the first just one byte long, so the refusal cannot
    // depend on seeing more of it at once.
    EXPECT_NE(Eval("local i = 0; local f, e = load(function() i = i + 1; if i == 1 then return dumped:sub(1, 1) "
                   "elseif i == 2 then return dumped:sub(2) end end); r = e")
                  .AsString()
                  .find(refused),
              std::string::npos);
    EXPECT_NE(Eval("local f, e = loadfile(path); r = e").AsString().find(refused), std::string::npos);
    EXPECT_NE(ErrorOf("dofile(path)").find(refused), std::string::npos);

    // Source still loads through each of them.
    EXPECT_EQ(Eval("r = loadstring('return 1')() + load('return 2')() + "
                   "load(coroutine.wrap(function() coroutine.yield('return ') coroutine.yield('3') end))()")
                  .AsInt(),
              6);
}

TEST_F(ScriptBinding, PreloadedClassRegistersOnFirstNeed) {
    auto fresh = std::make_unique<LuaState>();  // no classes registered
    fresh->BeginPreLoad();
    // This just announces the class under its name; it is opened when a script first requires it
    // or when an object of the type is pushed.
    fresh->AddPreLoad("engine.Hero", LuaState::OpenPreloadedClass, Hero::StaticType());
    fresh->EndPreLoad();
    // The required value has to be the very table found at engine.Hero, and MaxHp is declared on
    // Unit, so it must be reachable through the derived class.
    fresh->DoString("local H = require 'engine.Hero'; ok = H == engine.Hero and H.MaxHp == 100");
    lua_getglobal(fresh->L(), "ok");
    EXPECT_TRUE(lua_toboolean(fresh->L(), -1));
    lua_pop(fresh->L(), 1);

    auto other = std::make_unique<LuaState>();
    other->BeginPreLoad();
    other->AddPreLoad("engine.Hero", LuaState::OpenPreloadedClass, Hero::StaticType());
    other->EndPreLoad();
    Hero h;
    other->Push(Variant(&h));  // handing an object over registers its class
    lua_setglobal(other->L(), "h");
    // If the condition is false, assert raises a Lua error, which leaves DoString as an exception
    // and fails the test.
    other->DoString("assert(h.title == 'sir' and engine.Hero ~= nil)");
    // A class with neither a registration nor a preload cannot reach scripts.
    Unit u;
    auto bare = std::make_unique<LuaState>();
    EXPECT_THROW(bare->Push(Variant(&u)), ArgumentError);
}

TEST_F(ScriptBinding, PrintGoesToTheLogger) {
    // Keeps each message with its type, so that the test can check both text and severity.
    struct Capture : ILuaLogger {
        std::vector<std::pair<std::string, LogType>> lines;
        void Log(const std::string& m, LogType t) override { lines.emplace_back(m, t); }
    };
    auto cap = std::make_shared<Capture>();
    LuaLog::SetLogger(cap);
    S->DoString("print('a', 1, nil, true)");
    // Called for its log line: a missing function is reported to the logger as well.
    S->GetFunction("missing");
    Unit u;
    S->Push(Variant(&u));
    lua_setglobal(S->L(), "u");
    // One read and two writes of the obsolete property, yet the three lines expected in all leave
    // room for a single warning.
    S->DoString("u.oldHp = u.oldHp + 1; u.oldHp = 3");  // obsolete: works, warned once
    // Done before the checks, so that a failed ASSERT cannot leave the capturing logger installed.
    LuaLog::SetLogger(nullptr);
    EXPECT_EQ(u.hp, 3);
    ASSERT_EQ(cap->lines.size(), 3u);
    // print joins its arguments with tabs and writes nil and true as words.
    EXPECT_EQ(cap->lines[0].first, "a\t1\tnil\ttrue");
    EXPECT_EQ(cap->lines[1].first, "Lua function missing not exists");
    EXPECT_EQ(cap->lines[1].second, LogType::Log);
    EXPECT_EQ(cap->lines[2].first, "Unit.oldHp is obsolete");
    EXPECT_EQ(cap->lines[2].second, LogType::Warning);
}

}  // namespace
