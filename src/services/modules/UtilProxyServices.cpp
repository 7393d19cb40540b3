// The services half of `Util`: gesture settings, preferences, files, HTTP, application arguments,
// UI and model materials and small UI helpers.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "app/host/Lua.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Color.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/GameObject.h"
#include "engine/script/LuaRef.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/web/WebRequest.h"
#include "framework/boot/App.h"
#include "framework/boot/Launcher.h"
#include "framework/helpers/IOHelper.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/input/InputManager.h"
#include "framework/log/Log.h"
#include "render/Shaders.h"
#include "services/modules/UtilProxyState.h"
#include "variables/INamedDatabase.h"

namespace vantor::services {

namespace fs = std::filesystem;
using CoreFoundation::IOError;
using CoreFoundation::Log;
using engine::CallablePtr;
using engine::Variant;

namespace {

constexpr const char* kUtilGrayShader = "Quorvane/UI/Gray";
// UtilSetGlowColor compares shader names with this text exactly, so the shader asset and this
// constant must change together; otherwise its renderers are passed over.
constexpr const char* kUtilGlowShader = "Quorvane/Lightfilter/Opaque (Glow)";

// ---- input settings

const Variant& InputSettingValue(const engine::LuaTablePtr& configs, const char* key, engine::VariantKind want,
                                 Variant& slot) {
    // The answer refers to the caller's `slot`, which the next call overwrites, so a value must be
    // converted before another key is read. A number setting takes whatever IsNumeric accepts, but
    // a boolean must be exactly that kind: a 1 for "enableInput" throws, and so does a missing
    // key.
    slot = configs->RawGet(key);
    bool ok = want == engine::VariantKind::Number ? slot.IsNumeric() : slot.kind() == want;
    if (!ok)
        throw ArgumentError(std::string("Util.ApplyInputSetting: \"") + key + "\" must be a " +
                            (want == engine::VariantKind::Number ? "number" : "boolean"));
    return slot;
}

void UtilApplyInputSetting(const engine::LuaTablePtr& configs) {
    using CoreFoundation::Inputs::InputManager;
    if (!configs) throw ArgumentError("Util.ApplyInputSetting wants a table");
    constexpr auto N = engine::VariantKind::Number;
    constexpr auto B = engine::VariantKind::Bool;
    // One slot serves all the reads below. Each setting is assigned as soon as its key has passed
    // the check, so the order matters when a key is bad: a table holding only "clickInterval"
    // changes that interval and then throws on "doubleClickInterval", leaving the remaining
    // settings as they were.
    Variant v;
    InputManager::ClickInterval() = float(InputSettingValue(configs, "clickInterval", N, v).AsNumber());
    InputManager::DoubleClickInterval() = float(InputSettingValue(configs, "doubleClickInterval", N, v).AsNumber());
    InputManager::MultiClickInterval() = float(InputSettingValue(configs, "multiClickInterval", N, v).AsNumber());
    InputManager::SlidingMinTime() = float(InputSettingValue(configs, "slidingMinTime", N, v).AsNumber());
    // The pixel count is whole, so the cast drops a fraction: 12.7 becomes 12.
    InputManager::SlidingMinPixel() = int(InputSettingValue(configs, "slidingMinPixel", N, v).AsNumber());
    InputManager::HoldingMinTime() = float(InputSettingValue(configs, "holdingMinTime", N, v).AsNumber());
    InputManager::HoldingTosliding() = InputSettingValue(configs, "holdingTosliding", B, v).AsBool();
    InputManager::EnableInput() = InputSettingValue(configs, "enableInput", B, v).AsBool();
    InputManager::DebugMessage() = InputSettingValue(configs, "debugMessage", B, v).AsBool();
}

// ---- files

// `path` (absolute, or relative to the persistent folder) normalised and resolved through links;
// empty unless it lies strictly inside the persistent folder, or for reads also the streaming or
// data folder. Scripts come from downloaded bundles: nothing they name may leave those folders.
std::string ConfineUtilPath(const std::string& path, bool forRead) {
    if (path.empty()) return {};
    std::error_code ec;
    const std::string& persistent = engine::Application::persistentDataPath();
    fs::path p(CoreFoundation::IOHelper::AdjustPath(path));
    if (p.is_relative()) p = fs::path(persistent) / p;
    // weakly_canonical resolves the part of the path that exists and merely normalises the rest,
    // so a file still to be created can be checked as well. It must run before the comparison
    // below, which looks only at path components.
    p = fs::weakly_canonical(p, ec);
    if (ec) return {};
    auto inside = [&](const std::string& rootDir) {
        if (rootDir.empty()) return false;
        std::error_code rec;
        fs::path root = fs::weakly_canonical(fs::absolute(rootDir, rec), rec);
        if (rec) return false;
        // Comparing components, not leading text, keeps out neighbours with a similar name. With
        // the root /data/app, /data/app/save/a.txt gives "save/a.txt" and passes, /data/app2/a.txt
        // gives "../app2/a.txt" and fails, and the root itself gives "." and fails.
        fs::path rel = p.lexically_relative(root);
        return !rel.empty() && rel != "." && *rel.begin() != "..";
    };
    if (inside(persistent)) return p.string();
    // The two extra folders count only for reading. Writing, moving and removing pass false, so
    // for them a path in the streaming or data folder comes back empty unless it also lies inside
    // the persistent one.
    if (forRead && (inside(engine::Application::streamingAssetsPath()) || inside(engine::Application::dataPath())))
        return p.string();
    return {};
}

// Quotes the path as the script gave it, because ConfineUtilPath answers an empty text for a
// refused path and so leaves nothing to show.
std::string UtilRefused(const char* fn, const std::string& path, bool forRead) {
    return std::string("Util.") + fn + ": '" + path + "' is not inside the persistent folder" +
           (forRead ? " (nor the streaming or data folder)" : "");
}

std::string UtilReadFileText(const std::string& fileName) {
    std::string path = ConfineUtilPath(fileName, true);
    if (path.empty()) {
        Log::Error(UtilRefused("ReadFileText", fileName, true));
        return {};
    }
    std::error_code ec;
    // A missing file reads as empty text without an error, so a script cannot tell it from an
    // empty file. A folder, or a file that cannot be opened or read, throws instead, and a refused
    // path is logged and answers empty text.
    if (!fs::exists(path, ec)) return {};
    if (!fs::is_regular_file(path, ec)) throw IOError("Util.ReadFileText: '" + fileName + "' is not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IOError("Util.ReadFileText: cannot open '" + fileName + "'");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IOError("Util.ReadFileText: cannot read '" + fileName + "'");
    return text;
}

// Writes beside the target and renames over it: a reader sees the old text or the new, never
// half of one, and a failed write leaves the old file as it was.
bool UtilWriteFileText(const std::string& fileName, const std::string& text) {
    std::string path = ConfineUtilPath(fileName, false);
    if (path.empty()) {
        Log::Error(UtilRefused("WriteFileText", fileName, false));
        return false;
    }
    fs::path target(path);
    // The temporary file sits in the target's own folder, which keeps the rename within one file
    // system; a rename across file systems would fail.
    fs::path temp = target;
    // The process id and a serial that grows with each write keep two writes to the same target
    // from sharing a temporary file.
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(UtilS().tempSerial++);
    std::error_code ec;
    try {
        // Missing parent folders are made first, since opening a file for writing does not create
        // them. If they already exist this does nothing.
        fs::create_directories(target.parent_path());
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            if (!out) throw IOError("cannot create '" + temp.string() + "'");
            out.write(text.data(), std::streamsize(text.size()));
            // Closing flushes what is still buffered, so a full disk may show up only here. The
            // failure check therefore comes after close(), and both come before the rename, so a
            // short file never replaces the target.
            out.close();
            if (out.fail()) throw IOError("cannot write '" + temp.string() + "'");
        }
        fs::rename(temp, target);
        return true;
    } catch (const std::exception& e) {
        // The error_code overload is used so that a temporary file that was never created, or
        // cannot be removed, throws nothing out of the handler. The reason logged is the first
        // failure, and the script just gets false.
        fs::remove(temp, ec);
        Log::Error(std::string("Util.WriteFileText: ") + e.what());
        return false;
    }
}

// The rename replaces the destination in one step, so a failed move keeps the old destination.
bool UtilMoveFile(const std::string& srcFile, const std::string& destFile) {
    // The source is confined as for a write, because moving also removes it from its place: a file
    // in the streaming or data folder can be read but not moved away.
    std::string src = ConfineUtilPath(srcFile, false), dest = ConfineUtilPath(destFile, false);
    if (src.empty() || dest.empty()) {
        Log::Error(UtilRefused("MoveFile", src.empty() ? srcFile : destFile, false));
        return false;
    }
    try {
        // Only plain files are moved. A folder as the destination is refused, not taken as the
        // place to move into, so the destination must name the file itself.
        if (!fs::is_regular_file(src)) throw IOError("'" + srcFile + "' is not a file");
        if (fs::is_directory(dest)) throw IOError("'" + destFile + "' is a folder");
        // The destination's folders are created only after both checks have passed, so a refused
        // move leaves no empty folders behind.
        fs::create_directories(fs::path(dest).parent_path());
        fs::rename(src, dest);
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("Util.MoveFile: ") + e.what());
        return false;
    }
}

bool UtilRemoveFile(const std::string& file) {
    std::string path = ConfineUtilPath(file, false);
    if (path.empty()) {
        Log::Error(UtilRefused("RemoveFile", file, false));
        return false;
    }
    try {
        // Checked by hand because fs::remove would also delete an empty folder.
        if (fs::is_directory(path)) throw IOError("'" + file + "' is a folder");
        // Its answer is ignored, so removing a file that does not exist counts as success; false
        // means a refused path, a folder or a file system error.
        fs::remove(path);
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("Util.RemoveFile: ") + e.what());
        return false;
    }
}

// The platform's wildcards: '*' any run, '?' one character.
bool UtilWildcardMatches(std::string_view name, std::string_view pattern) {
    // Walks both texts once and goes back only to the latest star. `star` is that star's place in
    // the pattern and `mark` the place in the name where the text after it is currently tried. For
    // "a.lua" against "*.lua" the star first takes nothing, "." fails against "a", the star is
    // widened to take "a", and ".lua" then matches to the end.
    size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // A mismatch after a star lets that star take one more character: the pattern goes
            // back to just behind it and the name resumes one place later. `mark` grows each time,
            // so the loop ends.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left at the end match an empty run; other pattern text left over means the name was
    // too short. An empty pattern therefore matches only an empty name.
    return p == pattern.size();
}

void UtilEnumLuaFile(const std::string& path, const std::string& searchPattern, const CallablePtr& callBack) {
    if (!callBack) return;
    std::string root = ConfineUtilPath(path, true);
    if (root.empty()) {
        Log::Error(UtilRefused("EnumLuaFile", path, true));
        return;
    }
    std::error_code ec;
    // The whole list is gathered before the first callback, so a callback may create, move or
    // remove files without disturbing the directory walk.
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Only regular files count, and names starting with a dot are left out. This tests the
        // file's own name, so files inside a folder whose name starts with a dot are still listed.
        if (!it->is_regular_file(ec) || name.empty() || name[0] == '.') continue;
        if (UtilWildcardMatches(name, searchPattern))
            files.push_back(CoreFoundation::IOHelper::AdjustPath(it->path().string()));
    }
    for (const std::string& f : files) {
        // Each call has its own try block, so a callback that throws for one file is logged and
        // the remaining files are still handed over.
        try {
            Variant arg(f);
            std::vector<Variant> results;
            callBack->Invoke(std::span(&arg, 1), results);
        } catch (const std::exception& e) {
            Log::Error(std::string("Util.EnumLuaFile: the callback failed: ") + e.what());
        }
    }
}

// ---- HTTP

bool UtilIsHttp(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() <= p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// The flag keeps the scripts' sense: true means the request failed.
void UtilHttpAnswer(const CallablePtr& cb, bool failed, std::string text) {
    if (!cb || !app::Lua::lua()) return;  // no interpreter: the client has shut down
    // The script's error is caught and logged here, so it does not escape into the routine that is
    // delivering the answer.
    try {
        Variant args[] = {Variant(failed), Variant(std::move(text))};
        std::vector<Variant> results;
        cb->Invoke(args, results);
    } catch (const std::exception& e) {
        Log::Error(std::string("Util.HttpRequest: the callback failed: ") + e.what());
    }
}

// A routine on the launcher: it goes with the launcher, so nothing is called back after shutdown.
engine::Routine UtilHttpRequest(std::string url, CallablePtr cb) {
    // Both parameters are taken by value because the routine goes on after its caller has
    // returned; references could dangle after the first co_await.
    if (!UtilIsHttp(url)) {
        Log::Warning("Util.HttpRequest: only http and https addresses are requested: '" + url + "'");
        co_await engine::Next();  // answered later, as a request would be
        UtilHttpAnswer(cb, true, {});
        co_return;
    }
    auto req = engine::WebRequest::Get(url);
    // The body handler is shared with the request and still held here, so its text can be read
    // once the request is done. The size limit is taken from the settings at this point.
    auto body = std::make_shared<engine::CappedTextHandler>(UtilS().config.maxHttpBodyBytes);
    req->SetDownloadHandler(body);
    co_await req->SendWebRequest();
    const bool over = body->over();
    std::string text = body->text();
    if (over)
        Log::Warning("Util.HttpRequest: the answer of '" + url + "' is larger than " +
                     std::to_string(UtilS().config.maxHttpBodyBytes) + " bytes");
    // An answer over the limit counts as failed even if the transfer itself succeeded, and a
    // failed answer carries empty text, so a script never receives a cut-off body as if it were
    // whole.
    bool failed = over || req->result() != engine::WebRequest::Result::Success;
    UtilHttpAnswer(cb, failed, failed ? std::string() : std::move(text));
}

// ---- materials

bool UtilUIGray(engine::MaskableGraphic* ui) {
    if (!ui) return false;
    UtilProxyState& s = UtilS();
    // One grey material, made on first use, is shared by all the graphics turned grey here. The
    // state owns it and graphics get a plain pointer, so it must stay in place while any of them
    // may still use it.
    if (!s.grayMaterial) {
        engine::Shader* shader = render::Shaders::Find(kUtilGrayShader);
        if (!shader) return false;  // looked up again next time
        s.grayMaterial = std::make_unique<engine::Material>(shader);
    }
    ui->set_material(s.grayMaterial.get());
    return true;
}

// Fills and answers the one list kept in the state, which saves an allocation per call. The next
// call overwrites it, so a caller must be done with the list before asking again. A null object
// gives an empty list.
std::vector<engine::Component*>& UtilSkinnedRenderers(engine::GameObject* obj) {
    std::vector<engine::Component*>& list = UtilS().tempCahce;
    list.clear();
    if (obj) obj->GetComponentsInChildren(engine::SkinnedMeshRenderer::StaticType(), true, list);
    return list;
}

bool UtilSetGlowColor(engine::GameObject* obj, engine::Color darkColor, engine::Color lightColor) {
    // The property ids are looked up once, on the first call, and kept from then on.
    static const int light = engine::Shader::PropertyToID("_GlowLightColor");
    static const int dark = engine::Shader::PropertyToID("_GlowDarkGloss");
    bool changed = false;
    for (engine::Component* c : UtilSkinnedRenderers(obj)) {
        auto* r = static_cast<engine::Renderer*>(c);
        // A renderer without a material or shader is skipped, as is one with another shader, so a
        // model of mixed materials is recoloured only where the glow shader is used. The answer is
        // true if at least one renderer took the colours.
        engine::Material* m = r->sharedMaterial();
        engine::Shader* sh = m ? m->shader() : nullptr;
        if (!sh || sh->name() != kUtilGlowShader) continue;
        // The colours go into a property block on this renderer and the shared material is only
        // read, so other renderers using that material do not get these colours.
        engine::MaterialPropertyBlock block;
        block.SetColor(light, lightColor);
        block.SetColor(dark, darkColor);
        r->SetPropertyBlock(block);
        changed = true;
    }
    // Emptied after use because the list holds plain pointers, which would go stale once the
    // components are destroyed.
    UtilS().tempCahce.clear();
    return changed;
}

bool UtilResetGlowColor(engine::GameObject* obj) {
    bool cleared = false;
    for (engine::Component* c : UtilSkinnedRenderers(obj)) {
        // An empty block is set on every skinned renderer found, whatever its shader, so other
        // values set through a block are replaced as well. True therefore means the object has
        // skinned renderers, not that a glow was showing.
        static_cast<engine::Renderer*>(c)->SetPropertyBlock(engine::MaterialPropertyBlock());
        cleared = true;
    }
    UtilS().tempCahce.clear();
    return cleared;
}

// Looks only at components on the object itself, not its children, and sets "owner" on each that
// is a named database with such a variable; the others are passed over without a message.
void UtilSetEffectOwner(engine::GameObject* obj, engine::Transform* owner) {
    if (!obj) return;
    std::vector<engine::Component*> comps;
    obj->GetComponents(engine::Component::StaticType(), comps);
    for (engine::Component* c : comps)
        if (CoreFoundation::INamedDatabase* db = CoreFoundation::AsNamedDatabase(c))
            if (auto v = db->GetVariable(std::string("owner"))) v->SetValue(Variant(owner));
}

}  // namespace

// Booleans are stored as the integers 1 and 0, so PrefsGetBool reads any nonzero integer under its
// key as true. The typed getters without a default answer 0 or empty text for a missing key, while
// PrefsGetBool takes its default from the script.
void UtilProxy::BindServices(engine::ClassBuilder<void>& b) {
    using engine::PlayerPrefs;
    b.StaticMethod("ApplyInputSetting", [](engine::LuaTablePtr configs) { UtilApplyInputSetting(configs); })
        .StaticMethod("PrefsDeleteAll", [] { PlayerPrefs::DeleteAll(); })
        .StaticMethod("PrefsSetInt", [](const std::string& k, int v) { PlayerPrefs::SetInt(k, int32_t(v)); })
        .StaticMethod("PrefsGetInt", [](const std::string& k) { return int(PlayerPrefs::GetInt(k, 0)); })
        .StaticMethod("PrefsSetFloat", [](const std::string& k, float v) { PlayerPrefs::SetFloat(k, v); })
        .StaticMethod("PrefsGetFloat", [](const std::string& k) { return PlayerPrefs::GetFloat(k, 0); })
        .StaticMethod("PrefsSetString",
                      [](const std::string& k, const std::string& v) { PlayerPrefs::SetString(k, v); })
        .StaticMethod("PrefsGetString", [](const std::string& k) { return PlayerPrefs::GetString(k, {}); })
        .StaticMethod("PrefsSetBool", [](const std::string& k, bool v) { PlayerPrefs::SetInt(k, v ? 1 : 0); })
        .StaticMethod("PrefsGetBool",
                      [](const std::string& k, bool def) { return PlayerPrefs::GetInt(k, def ? 1 : 0) != 0; })
        .StaticMethod("ReadFileText", [](const std::string& f) { return UtilReadFileText(f); })
        .StaticMethod("WriteFileText",
                      [](const std::string& f, const std::string& t) { return UtilWriteFileText(f, t); })
        .StaticMethod("MoveFile", [](const std::string& s, const std::string& d) { return UtilMoveFile(s, d); })
        .StaticMethod("RemoveFile", [](const std::string& f) { return UtilRemoveFile(f); })
        .StaticMethod("EnumLuaFile", [](const std::string& path, const std::string& pattern,
                                        CallablePtr cb) { UtilEnumLuaFile(path, pattern, cb); })
        .StaticMethod("HttpRequest",
                      [](const std::string& url, CallablePtr cb) {
                          // The address is copied into the routine's own parameter, so the
                          // script's string need not outlive this call. Nothing is returned: the
                          // outcome arrives only through the callback.
                          CoreFoundation::App::StartCoroutine(UtilHttpRequest(url, std::move(cb)));
                      })
        .StaticMethod("GetAppArg", [](const std::string& k) { return CoreFoundation::App::GetAppArg(k); })
        .StaticMethod("SetAppArg",
                      [](const std::string& k, const std::string& v) { CoreFoundation::Launcher::SetAppArg(k, v); })
        .StaticMethod("UIGray", [](engine::MaskableGraphic* ui) { return UtilUIGray(ui); })
        .StaticMethod("UIRestoreDefaultMaterial",
                      [](engine::MaskableGraphic* ui) {
                          // Undoes UIGray by taking the shared grey material off this graphic; the
                          // material itself stays for the others.
                          if (ui) ui->set_material(nullptr);
                      })
        .StaticMethod("SetGlowColor", [](engine::GameObject* obj, engine::Color dark,
                                         engine::Color light) { return UtilSetGlowColor(obj, dark, light); })
        .StaticMethod("ResetGlowColor", [](engine::GameObject* obj) { return UtilResetGlowColor(obj); })
        .StaticMethod("ClearSprite",
                      [](engine::Image* image) {
                          if (image) image->set_sprite(nullptr);
                      })
        .StaticMethod("SetEffectOwner",
                      [](engine::GameObject* obj, engine::Transform* owner) { UtilSetEffectOwner(obj, owner); })
        .StaticMethod("OpenURL",
                      [](const std::string& url) {
                          // An empty address is ignored without a message; any other that OpenURL
                          // turns down is logged.
                          if (url.empty()) return;
                          if (!engine::Application::OpenURL(url))
                              Log::Error("Util.OpenURL: only http and https addresses are opened: '" + url + "'");
                      })
        .StaticMethod("RectangleContainsScreenPoint",
                      [](engine::RectTransform* t, float x, float y) {
                          // A null rectangle answers false. The point is tested through the UI
                          // camera, looked up at each call because it may have been replaced.
                          return t && engine::RectTransformUtility::RectangleContainsScreenPoint(
                                          t, engine::Vector2(x, y), UICamera());
                      })
        .StaticMethod("getRectLocalCorners",
                      [](engine::RectTransform* rect) {
                          std::vector<engine::Vector3> out;
                          // A null rectangle gives an empty list, not nil, so a script can go
                          // through the result without a test.
                          if (!rect) return out;
                          auto c = rect->GetLocalCorners();
                          out.assign(c.begin(), c.end());
                          return out;
                      })
        .StaticMethod("SyncLayer", [](engine::Transform* src, engine::Transform* dst) {
            CoreFoundation::UObjectHelper::SyncLayer(src, dst);
        });
}

}  // namespace vantor::services
