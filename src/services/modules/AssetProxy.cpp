/*
 * Gives the script layer its "AssetProxy" library: loading assets, texts and scenes, cleaning up
 * memory and unpacking zip archives. Bind maps script arguments onto the static methods. Those
 * start an operation and hand its handle to WhenDone, or start a routine on the main scheduler,
 * and the result goes back to the script through CallBack. Background extraction is the one job
 * with its own thread: the worker fills a ZipJob and PollZip picks up the outcome on a later
 * frame. The shared state holds the current or last extraction and a closing flag, which the
 * routines check after each wait before they touch the scripts.
 */
#include "services/modules/AssetProxy.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/loop/GameApp.h"
#include "assets/AssetHandle.h"
#include "assets/AssetManager.h"
#include "assets/SceneManager.h"
#include "assets/SimpleBundleLoader.h"
#include "avatar/scene/SceneEffectManager.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/ZipArchive.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Routine.h"
#include "engine/script/LuaState.h"
#include "engine/ui/Image.h"
#include "engine/ui/SpriteAtlas.h"
#include "framework/data/BinaryData.h"
#include "framework/handles/CloneHandle.h"
#include "framework/helpers/CoreUtility.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "ui/hud/HeadPanels.h"
#include "world/PooledTemplateAssets.h"

namespace vantor::services {

using CoreFoundation::Log;
using CoreFoundation::YieldHandle;
using engine::CallablePtr;
using engine::Variant;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One accepted asynchronous extraction. The worker owns nothing else: it reads the paths and
// limits (fixed before it starts) and writes the result, then clears `running` (release); the
// main thread reads the result only after seeing `running` clear (acquire).
struct ZipJob {
    std::string file, destDir;
    engine::ZipLimits limits;
    std::atomic<bool> running{true};
    // Set by Clear while the worker runs. ExtractZip receives its address, so a shutdown can ask
    // for an early stop instead of waiting for a large archive.
    std::atomic<bool> cancel{false};
    // -1 until the worker has finished, then 0 for success or 1 for an exception. PollZip passes
    // this number to the script callback unchanged.
    int32_t result = -1;
    std::string failure;  // why it failed, for the log
    bool reported = false;  // main thread: its end has reached the scripts
    // Taken when the job is built, so the logged time also includes starting the thread and the
    // wait for the frame in which PollZip notices the end.
    Clock::time_point start = Clock::now();
    std::thread thread;

    // Body of the worker thread. An exception that left a thread function would end the process,
    // so failures become a result code and a text for the main thread to log.
    void Run() {
        try {
            engine::ExtractZip(file, destDir, limits, &cancel);
            result = 0;
        } catch (const std::exception& e) {
            failure = e.what();
            result = 1;
        }
        running.store(false, std::memory_order_release);  // the very last step
    }
    // May be called repeatedly: after the first join the thread is no longer joinable and the call
    // does nothing. It must run before the job is destroyed, because destroying a joinable
    // std::thread terminates the program.
    void Join() {
        if (thread.joinable()) thread.join();
    }
};

struct AssetProxyState {
    // Stays set after the extraction ends, because IsDecompressing reads its reported flag and the
    // next extraction has to join its thread.
    std::shared_ptr<ZipJob> zip;  // the running or last extraction
    bool closing = false;  // set at shutdown: nothing reaches the scripts after it

    // Runs while the script state is still open: stops and joins the worker, so no extraction
    // outlives the runtime and no callback reaches a closed script state.
    void Clear() {
        // Raised before the join, so a routine resumed from here on sees it and leaves without
        // calling its script function. A second Clear, such as the one from the destructor, finds
        // the thread already joined.
        closing = true;
        if (zip) {
            zip->cancel.store(true);
            zip->Join();
        }
    }
    ~AssetProxyState() { Clear(); }
};
engine::StateSlot<AssetProxyState> assetProxyState;
AssetProxyState& AssetS() { return assetProxyState.Get("AssetProxy"); }

// For calls that need the running application: a missing one becomes an exception naming the cause
// instead of a null dereference in LoadConfig or LoadTextAsset.
app::GameApp& AssetGame() {
    app::GameApp* g = app::GameApp::GetInstance();
    if (!g) throw InvalidOperationError("Asset: the application object does not exist");
    return *g;
}

// A script callback that raises is logged; the operation that called it goes on.
void CallBack(const CallablePtr& f, std::initializer_list<Variant> args) {
    // A null function is accepted and ignored, so callers with an optional callback can pass it on
    // without a test of their own. Whatever the script function returns is dropped.
    if (!f) return;
    std::vector<Variant> results;
    try {
        f->Invoke(std::span<const Variant>(args.begin(), args.size()), results);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

// fn(handle) when the handle completes, or now when it already has.
template <class F>
void WhenDone(const YieldHandle::Ptr& h, F fn) {
    // A handle that has already completed runs fn inside this call, so a script callback can fire
    // before the Load or LoadScene that set it up has returned.
    if (h->IsCompleted()) {
        fn(h.get());
        return;
    }
    h->Listen(CoreFoundation::Delegate<void(YieldHandle*)>(std::move(fn)));
}

std::string LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return fmt::format("{:%Y/%m/%d %H:%M:%S}", tm);
}

// Seconds with three decimals on the steady clock, which adjustments of the system time do not
// disturb: 1500 ms gives "1.500s".
std::string Elapsed(Clock::time_point since) {
    return fmt::format("{:.3f}s", std::chrono::duration<double>(Clock::now() - since).count());
}

// A file that was not found and an empty file both reach the script as an empty string.
std::string FileText(std::optional<std::string> bytes) { return bytes ? std::move(*bytes) : std::string(); }

// The callback is taken by value because a coroutine keeps its own copy of such parameters; a
// reference could dangle once the caller returns at the first wait.
engine::Routine NextFrameFalse(CallablePtr callback) {
    co_await engine::Next();
    if (!AssetS().closing) CallBack(callback, {Variant(false)});
}

engine::Routine ResourcesTextRoutine(std::string name, CallablePtr callback) {
    std::shared_ptr<engine::ResourceRequest> req = engine::Resources::LoadAsync(name, &engine::TextAsset::StaticType());
    co_await std::static_pointer_cast<engine::AsyncOperation>(req);
    // Null when nothing was loaded or when the asset is of another type; both are reported to the
    // script as a failure.
    auto* text = req ? dynamic_cast<engine::TextAsset*>(req->asset()) : nullptr;
    // The wait may end after shutdown has begun, so the flag is tested before either callback.
    if (AssetS().closing) co_return;
    if (text) CallBack(callback, {Variant(true), Variant(text->text())});
    else CallBack(callback, {Variant(false), Variant(std::string())});
}

// Watches one extraction from the main thread and reports its end once. Its shared pointer keeps
// the job's result readable even after a later extraction has taken the place in the shared state.
engine::Routine PollZip(std::shared_ptr<ZipJob> job, CallablePtr endCallBack) {
    // From the next frame on, so that the calls of one frame always find this one busy.
    do co_await engine::Next();
    while (job->running.load(std::memory_order_acquire));
    if (AssetS().closing) co_return;
    job->reported = true;  // before the callback, which may start the next extraction
    // The failure text goes only to the log; the script sees just the number. Reading both is
    // allowed here because the loop above has seen running cleared with acquire order.
    if (job->result != 0) Log::Error("DecompressFileZIP " + job->file + ": " + job->failure);
    Log::WarningFormat("End DecompressFileZIP {0} result ({1})", Elapsed(job->start), job->result);
    CallBack(endCallBack, {Variant(job->result)});
}

// The memory side of a scene change's clean-up: unused engine assets, script garbage.
void UnloadAndCollect() {
    engine::Resources::UnloadUnusedAssets();
    // The binding keeps no delegate cache of its own; the deep collection is the script state's
    // full collection.
    CoreFoundation::CoreUtility::GCCollect(true);
}

// Turns nil into a null function, leaving each operation to decide whether it can do without one.
// Any other non-function value raises an error that starts with the given name.
CallablePtr FunctionArg(const Variant& v, const char* what) {
    if (v.IsNil()) return nullptr;
    if (v.kind() != engine::VariantKind::Function) throw ArgumentError(std::string(what) + " wants a function");
    return v.AsFunction();
}

// A parameter passed back to the script untouched: marked by its `nullable` flag, then bound twice
// (a table by reference first, so it comes back as the same table; then any other value).
engine::ParamInfo Value() {
    // The kind keeps its default. AddValueForms picks out parameters that are both nullable and of
    // kind Any, so this flag is the only mark set here.
    engine::ParamInfo p;
    p.nullable = true;
    return p;
}

// Registers one method under the same name once for each combination of table and plain value
// among its marked parameters, all sharing one invoker. With n marked parameters that makes 2^n
// forms.
void AddValueForms(engine::ClassBuilder<void>& b, const char* name, std::vector<engine::ParamInfo> params,
                   bool hasResult, const engine::MethodInvoker& invoke) {
    std::vector<size_t> values;
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].nullable && params[i].kind == engine::VariantKind::Any) values.push_back(i);
    // Each bit of mask stands for one marked parameter: clear means table, set means any value.
    // For {str, Value(), Value(), fn} the marked positions are 1 and 2, so mask 0 binds two
    // tables, 1 a value then a table, 2 a table then a value, and 3 two values. The all-table form
    // is thus registered first.
    for (size_t mask = 0; mask < (size_t(1) << values.size()); ++mask) {
        std::vector<engine::ParamInfo> form = params;
        for (size_t k = 0; k < values.size(); ++k) {
            engine::ParamInfo& p = form[values[k]];
            // The flag was only the marker and must not reach the binding as a real property of
            // the parameter.
            p.nullable = false;
            if (!(mask & (size_t(1) << k))) {
                p.kind = engine::VariantKind::System;
                p.type = &engine::LuaTable::StaticType();
            }
        }
        b.RawMethod(name, true, std::move(form), hasResult, invoke);
    }
}

// The conversion to an integer drops a fraction, so a count of 2.9 becomes 2.
int32_t CountArg(const Variant& v) {
    if (!v.IsNumeric()) throw ArgumentError("Asset.Load: the count must be a number");
    return int32_t(v.AsNumber());
}

}  // namespace

// The name is the same one that AssetS passes when it fetches the slot.
VANTOR_STATE(kAssetProxyState, "AssetProxy", assetProxyState);

// Loads an asset, clones it count times and hands the script the list of copies. It waits on the
// clone handle, not on the load, so the callback comes when the copies are ready.
void AssetProxy::Load(const std::string& name, int32_t count, Variant data, Variant table, bool withTable,
                      const CallablePtr& func) {
    if (!func) throw ArgumentError("Asset.Load(\"" + name + "\"): a function to call back is needed");
    assets::AssetHandle::Ptr load = assets::AssetManager::LoadAsync(name);
    // Without a handle there is nothing to wait on: the failure is logged and the script callback
    // is not called.
    if (!load) {
        Log::Error("Asset.Load: no load for " + name);
        return;
    }
    // The closure that supplies the asset must not keep the load alive by itself. If the load is
    // gone by the time it is asked, it supplies null.
    std::weak_ptr<assets::AssetHandle> weak = load;
    auto clone = CoreFoundation::CloneHandle::CloneAsync(
        load,
        [weak] {
            auto h = weak.lock();
            return h ? h->Asset() : nullptr;
        },
        count);
    // The listener is stored in the clone handle itself, so it captures a plain pointer; a shared
    // one would make the handle own itself and never be freed. The pointer is valid inside the
    // listener because the handle is what calls it.
    WhenDone(clone,
             [clone = clone.get(), data = std::move(data), table = std::move(table), withTable, func](YieldHandle*) {
                 engine::VariantList copies;
                 for (const auto& r : clone->Instances) copies.emplace_back(r);
                 // The table goes first so that a method-style script function receives it as
                 // self; the copies follow and the caller's data comes last.
                 if (withTable) CallBack(func, {table, Variant(std::move(copies)), data});
                 else CallBack(func, {Variant(std::move(copies)), data});
             });
}

// Calls back with true and the text, or with false alone. The Resources variant differs on
// failure: it passes false and an empty string.
void AssetProxy::LoadTextAsync(const std::string& name, const CallablePtr& callback) {
    assets::AssetHandle::Ptr h = assets::AssetManager::LoadAsync<engine::TextAsset>(name);
    if (!h) {
        // Once, in the next frame, as a load that found nothing would.
        engine::RoutineScheduler::Main().Start(NextFrameFalse(callback), nullptr);
        return;
    }
    WhenDone(h, [callback](YieldHandle* y) {
        // The static cast holds because the handle passed in is the very AssetHandle that was
        // listened to. The dynamic cast then rejects a missing asset or one of another type.
        auto* text = dynamic_cast<engine::TextAsset*>(static_cast<assets::AssetHandle*>(y)->Asset());
        if (text) CallBack(callback, {Variant(true), Variant(text->text())});
        else CallBack(callback, {Variant(false)});
    });
}

void AssetProxy::ResourcesLoadTextAsync(const std::string& name, const CallablePtr& callback) {
    engine::RoutineScheduler::Main().Start(ResourcesTextRoutine(name, callback), nullptr);
}

// Clears head panels, scene effects and unused memory before the new scene starts loading, so
// these leftovers do not overlap with its assets.
void AssetProxy::LoadScene(const std::string& name, Variant data, Variant table, const CallablePtr& func) {
    ui::UIHeadPanel::DestoryAll();
    avatar::SceneEffectManager::Reset();
    UnloadAndCollect();
    YieldHandle::Ptr h = assets::SceneManager::LoadAsync(name);
    // Without a function the scene still loads; only the notification is left out.
    if (!h || !func) return;
    WhenDone(h, [func, data = std::move(data), table = std::move(table)](YieldHandle*) {
        Log::Info("LoadScene lua");
        CallBack(func, {table, data});
    });
}

// Here the clean-up waits until the scene has been unloaded, since its assets may be in use until
// then. The listener is attached even without a function, because the clean-up has to happen
// anyway.
void AssetProxy::UnloadScene(const std::string& name, Variant table, const CallablePtr& func) {
    YieldHandle::Ptr h = assets::SceneManager::UnloadAsync(name);
    if (!h) return;
    WhenDone(h, [func, table = std::move(table)](YieldHandle*) {
        ui::UIHeadPanel::DestoryAll();
        UnloadAndCollect();
        CallBack(func, {table});
    });
}

void AssetProxy::CleanupAssets(bool deepMode, Variant table, bool withTable, const CallablePtr& func) {
    YieldHandle::Ptr h = assets::AssetManager::RefreshAsync(deepMode);
    // The refresh has already started at this point, so a missing function only means that nobody
    // is told about its end.
    if (!h || !func) return;
    WhenDone(h, [func, table = std::move(table), withTable](YieldHandle*) {
        if (withTable) CallBack(func, {table});
        else CallBack(func, {});
    });
}

// Gives the folder forward slashes and exactly one added slash if none ends it: "a\b" becomes
// "a/b/", while "a/b/" stays as it is.
std::string AssetProxy::NormaliseFolder(const std::string& dir) {
    std::string d = dir;
    for (char& c : d)
        if (c == '\\') c = '/';
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

// Blocks the calling thread until the archive is unpacked. Failures leave as exceptions, unlike
// the asynchronous form, which reports them as a result number.
void AssetProxy::DecompressFileZIP(const std::string& file, const std::string& dir) {
    Log::WarningFormat("Begin DecompressFileZIP {0}", LocalNow());
    Clock::time_point start = Clock::now();
    std::string dest = NormaliseFolder(dir);
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) throw engine::ZipError("DecompressFileZIP: cannot make the folder " + dest + ": " + ec.message());
    engine::ExtractZip(file, dest, engine::ZipLimits::Current());
    Log::WarningFormat("End DecompressFileZIP {0}", Elapsed(start));
}

// Stays true after the worker has finished, until PollZip has marked the end as reported. A new
// extraction therefore cannot start between the end of the work and its callback, but can start
// from within that callback.
bool AssetProxy::IsDecompressing() {
    auto& s = AssetS();
    return s.zip && !s.zip->reported;
}

bool AssetProxy::DecompressFileZIPAsync(const std::string& file, const std::string& dir,
                                        const CallablePtr& endCallBack) {
    auto& s = AssetS();
    // A refused request returns false and its callback is not called, so the script has to look at
    // the return value.
    if (s.closing || IsDecompressing()) return false;
    if (s.zip) s.zip->Join();  // it has ended: this returns at once
    std::string dest = NormaliseFolder(dir);
    std::error_code ec;
    fs::create_directories(dest, ec);  // a folder that cannot be made fails in the worker
    Log::WarningFormat("Begin DecompressFileZIP {0}", LocalNow());
    // All inputs are filled in before the thread starts; from then on the worker reads them
    // without a lock, so they must not change.
    auto job = std::make_shared<ZipJob>();
    job->file = file;
    job->destDir = dest;
    job->limits = engine::ZipLimits::Current();
    s.zip = job;
    // The worker gets a plain pointer on purpose: with a shared one it could drop the last
    // reference and destroy its own still joinable thread. The shared state keeps the job alive,
    // and both Clear and the next extraction join before letting go of it.
    job->thread = std::thread([j = job.get()] { j->Run(); });
    // Each call polls its own job, so a quick second extraction cannot answer the first's callback.
    engine::RoutineScheduler::Main().Start(PollZip(job, endCallBack), nullptr);
    return true;
}

VANTOR_DEFINE_STATIC_LIBRARY(AssetProxy, "AssetProxy")
void AssetProxy::Bind(engine::ClassBuilder<void>& b) {
    using P = AssetProxy;
    using engine::ParamInfo;
    using Args = std::span<const Variant>;
    using Results = std::vector<Variant>;
    b.StaticMethod(
         "SetLoadingPriority",
         [](int32_t level) { engine::Application::set_backgroundLoadingPriority(engine::ThreadPriority(level)); })
        .StaticMethod("LoadSync", [](const std::string& n) { return assets::AssetManager::Load(n); })
        .StaticMethod("LoadSpriteSync",
                      [](const std::string& n) { return assets::AssetManager::Load<engine::Sprite>(n); })
        .StaticMethod("LoadAtlasSync",
                      [](const std::string& n) { return assets::AssetManager::Load<engine::SpriteAtlas>(n); })
        .StaticMethod("LoadMaterial",
                      [](const std::string& n) { return assets::AssetManager::Load<engine::Material>(n); });
    // Load: told apart by the argument count; with four, a number second and a function fourth
    // is the counted form.
    const ParamInfo str{engine::VariantKind::String}, num{engine::VariantKind::Number},
        fn{engine::VariantKind::Function}, flag{engine::VariantKind::Bool};
    // Shortens the registrations below, which go through AddValueForms because they carry script
    // values that must come back unchanged.
    auto forms = [&](const char* name, std::vector<ParamInfo> params, bool hasResult, engine::MethodInvoker invoke) {
        AddValueForms(b, name, std::move(params), hasResult, std::move(invoke));
    };
    // The forms without a count make one copy. This one has no table, so the script function gets
    // the copies and the data only.
    forms("Load", {str, Value(), fn}, false,
          [](void*, Args a, Results&) { Load(a[0].AsString(), 1, a[1], {}, false, FunctionArg(a[2], "Asset.Load")); });
    // Load("x", 3, data, fn) lands here and makes three copies, although the number would also fit
    // the value form with a table registered next.
    forms("Load", {str, num, Value(), fn}, false, [](void*, Args a, Results&) {
        Load(a[0].AsString(), CountArg(a[1]), a[2], {}, false, FunctionArg(a[3], "Asset.Load"));
    });
    forms("Load", {str, Value(), Value(), fn}, false,
          [](void*, Args a, Results&) { Load(a[0].AsString(), 1, a[1], a[2], true, FunctionArg(a[3], "Asset.Load")); });
    forms("Load", {str, num, Value(), Value(), fn}, false, [](void*, Args a, Results&) {
        Load(a[0].AsString(), CountArg(a[1]), a[2], a[3], true, FunctionArg(a[4], "Asset.Load"));
    });
    b.StaticMethod("LoadConfig", [](const std::string& path) { return FileText(AssetGame().LoadLuaTextAsset(path)); })
        .StaticMethod("LoadTextAsset",
                      [](const std::string& path) { return FileText(AssetGame().LoadTextAsset(path)); })
        .StaticMethod("LoadBinaryConfig",
                      [](const std::string& path) {
                          // A missing asset raises an error here, where the text loaders return an
                          // empty string. The bytes are copied into a new buffer of their own,
                          // reserved at full size first.
                          auto* text = assets::AssetManager::Load<engine::TextAsset>("LuaScripts/" + path);
                          if (!text) throw ArgumentError("Asset.LoadBinaryConfig: no text asset LuaScripts/" + path);
                          const auto& bytes = text->bytes();
                          auto data = std::make_shared<CoreFoundation::BinaryData>();
                          data->Reserve(int(bytes.size()));
                          data->Write(bytes.data(), 0, int(bytes.size()));
                          return data;
                      })
        .StaticMethod("LoadText", [](const std::string& n) { return assets::AssetManager::LoadText(n); })
        .StaticMethod("LoadTextAsync", &P::LoadTextAsync)
        .StaticMethod("ResourcesLoadText",
                      [](const std::string& n) {
                          auto* t = dynamic_cast<engine::TextAsset*>(
                              engine::Resources::Load(n, &engine::TextAsset::StaticType()));
                          return t ? t->text() : std::string();
                      })
        .StaticMethod("ResourcesLoadTextAsync", &P::ResourcesLoadTextAsync);
    // The name is the one scripts look up, so its spelling is part of the interface.
    b.StaticMethod("Destory", [](engine::Object* o) { CoreFoundation::UObjectHelper::Destroy(o); })
        .StaticMethod("Collect", [] { GameWorld::PooledTemplateAssets::Collect(); })
        .StaticMethod("UnloadAllAssetBundle", [] { assets::SimpleBundleLoader::Instance().UnloadAll(); })
        .StaticMethod("LoadAssetBundleFromExt",
                      [](bool fromExt) { assets::SimpleBundleLoader::Instance().set_LoadABFromExt(fromExt); })
        .StaticMethod("DelAllExtAssetBundle",
                      [] { assets::SimpleBundleLoader::Instance().DelAllExtAssetBundleFiles(); })
        .StaticMethod("CleanupAssets", [](bool deep) { CleanupAssets(deep, {}, false, nullptr); })
        .StaticMethod("SetUnloadImmediately",
                      [](bool on) { GameWorld::PooledTemplateAssets::SetUnloadImmediately(on); })
        .StaticMethod("DecompressFileZIP", &P::DecompressFileZIP)
        .RawMethod("DecompressFileZIPAsync", true, {str, str, fn}, true, [](void*, Args a, Results& r) {
            // Hands back whether the extraction was accepted; its outcome arrives later through
            // the callback.
            r.emplace_back(DecompressFileZIPAsync(a[0].AsString(), a[1].AsString(), FunctionArg(a[2], "endCallBack")));
        });
    // The script passes data before table, but its function receives the table first and then the
    // data.
    forms("LoadScene", {str, Value(), Value(), fn}, false, [](void*, Args a, Results&) {
        LoadScene(a[0].AsString(), a[1], a[2], FunctionArg(a[3], "Asset.LoadScene"));
    });
    forms("UnloadScene", {str, Value(), fn}, false,
          [](void*, Args a, Results&) { UnloadScene(a[0].AsString(), a[1], FunctionArg(a[2], "Asset.UnloadScene")); });
    forms("CleanupAssets", {flag, fn}, false, [](void*, Args a, Results&) {
        CleanupAssets(a[0].AsBool(), {}, false, FunctionArg(a[1], "Asset.CleanupAssets"));
    });
    // The extra table is what switches on the table argument of the callback; the form above calls
    // its function with no arguments.
    forms("CleanupAssets", {flag, Value(), fn}, false, [](void*, Args a, Results&) {
        CleanupAssets(a[0].AsBool(), a[1], true, FunctionArg(a[2], "Asset.CleanupAssets"));
    });
}

}  // namespace vantor::services
