/*
 * Gives scripts HTTP requests, file downloads, reads from the streaming folder, timestamps and MD5
 * texts. Get, Post, the plain download and the file read check their input, then run as coroutines
 * that end in a callback of the form (ok, text); a refused address or path is answered the same
 * way a frame later. Get and Post collect the body in memory under a size limit, while the plain
 * download writes to a temporary file that is renamed at the end. The Ex download hands the work
 * to a component kept in the module state beside the settings.
 */
#include "services/modules/WebProxy.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "assets/VantorDownloadFile.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/GameObject.h"
#include "engine/web/WebRequest.h"
#include "framework/boot/App.h"
#include "framework/data/CryptoLibrary.h"
#include "framework/data/EncodeHelper.h"
#include "framework/log/Log.h"

namespace vantor::services {

namespace fs = std::filesystem;
using CoreFoundation::Log;
using engine::Variant;
using engine::WebRequest;

namespace {

constexpr const char* kScriptName = "GameWorld.LuaWraps.WebProxy";

// The size limit in config is looked up when it is needed: as a request starts, as its error text
// is built and as a file is read. The downloader stays unset until the first DownLoadFileEx call.
struct WebProxyState {
    WebProxy::Config config;
    engine::Ref<assets::VantorDownloadFile> downloader;
};
engine::StateSlot<WebProxyState> webProxyState;
WebProxyState& WebS() { return webProxyState.Get("WebProxy"); }

// Standard exceptions end here and are logged, so a failing progress callback cannot stop the
// download coroutine before it has closed its file and given its answer.
void Call(const engine::CallablePtr& cb, std::span<const Variant> args) {
    if (!cb) return;
    try {
        std::vector<Variant> results;
        cb->Invoke(args, results);
    } catch (const std::exception& e) {
        Log::Error(std::string("WebProxy: a callback failed: ") + e.what());
    }
}

void Answer(const engine::CallablePtr& cb, bool ok, const std::string& text) {
    Variant args[] = {Variant(ok), Variant(text)};
    Call(cb, args);
}

bool IsHttp(const std::string& url) {
    auto starts = [&](std::string_view p) {
        if (url.size() < p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

std::string NotHttp(const std::string& url) { return "only http and https addresses are allowed: '" + url + "'"; }

// `path` inside `root` (relative to it, or absolute), normalised; empty when it would leave it.
std::string Inside(const std::string& rootDir, const std::string& path) {
    if (rootDir.empty() || path.empty()) return {};
    // Works on the path text alone, so the file need not exist yet. With root /data, "a/../b.txt"
    // gives /data/b.txt, while "../x" becomes /x and is refused.
    fs::path root = fs::absolute(rootDir).lexically_normal();
    fs::path p = fs::path(path).is_absolute() ? fs::path(path) : root / path;
    p = p.lexically_normal();
    auto rel = p.lexically_relative(root);
    // Whole path components are compared, so /database/x does not pass for /data: its relative
    // path begins with "..". An empty result means that no relative path exists, as between two
    // drives, and "." is the root itself, which is no file.
    if (rel.empty() || rel == "." || *rel.begin() == "..") return {};
    return p.string();
}

// A body written to a temporary file (worker thread).
class FileBody final : public engine::DownloadHandler {
public:
    explicit FileBody(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    // Returns the stream's state, so a failed write is reported to the caller at once. The lock is
    // shared with Close, so the file cannot be closed in the middle of a chunk.
    bool ReceiveData(const uint8_t* data, size_t size) override {
        std::lock_guard lock(mu_);
        out_.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        return bool(out_);
    }
    // Closing flushes what is still buffered, so a write error may show up only now. Errors from
    // earlier writes stay in the stream's state and make this false too.
    bool Close() {
        std::lock_guard lock(mu_);
        out_.close();
        return !out_.fail();
    }
    bool opened() const { return out_.is_open(); }

private:
    std::mutex mu_;
    std::ofstream out_;
};

// The request's end as the callback sees it: (true, body) or (false, error).
std::pair<bool, std::string> Outcome(const WebRequest& r, const engine::CappedTextHandler* body) {
    // Tested before the request's own result, so the size message takes precedence over any error
    // the request carries. Downloads pass no body, since theirs is on disk, and get an empty text
    // on success.
    if (body && body->over())
        return {false, "the answer is larger than " + std::to_string(WebS().config.maxBodyBytes) + " bytes"};
    if (r.result() != WebRequest::Result::Success) return {false, r.error()};
    return {true, body ? body->text() : std::string()};
}

// The parameters are taken by value because the coroutine outlives the call that started it; a
// reference to the caller's text would dangle after the first co_await.
engine::Routine Refuse(engine::CallablePtr cb, std::string why) {
    // Answered a frame later, as a request would be, never inside the script's own call.
    co_await engine::Next();
    Answer(cb, false, why);
}

// The coroutine's own shared pointers keep the request and its body handler alive until the answer
// is given, long after the script's call has returned.
engine::Routine Send(std::shared_ptr<WebRequest> req, std::shared_ptr<engine::CappedTextHandler> body,
                     engine::CallablePtr cb) {
    auto op = req->SendWebRequest();
    co_await op;
    auto [ok, text] = Outcome(*req, body.get());
    Answer(cb, ok, text);
}

void Start(engine::Routine r) { CoreFoundation::App::StartCoroutine(std::move(r)); }

void Request(std::shared_ptr<WebRequest> req, engine::CallablePtr cb, int timeout) {
    auto body = std::make_shared<engine::CappedTextHandler>(WebS().config.maxBodyBytes);
    req->SetDownloadHandler(body);
    // A negative timeout is treated like 0: -5 becomes 0, while 30 stays 30.
    req->timeout = timeout > 0 ? timeout : 0;
    Start(Send(std::move(req), std::move(body), std::move(cb)));
}

engine::Routine Download(std::shared_ptr<WebRequest> req, std::shared_ptr<FileBody> body, std::string temp,
                         std::string dest, engine::CallablePtr cb, engine::CallablePtr progress) {
    auto op = req->SendWebRequest();
    // Polls once per frame instead of awaiting the operation, so that progress can be reported
    // while the transfer runs.
    while (!op->isDone()) {
        if (progress) {
            Variant args[] = {Variant(req->downloadProgress())};
            Call(progress, args);
        }
        co_await engine::Next();
    }
    co_await engine::Next();
    // Closed on success and failure alike, before the file is renamed or removed: buffered bytes
    // must be on disk first, and some platforms refuse to move or delete an open file.
    bool closed = body->Close();
    auto [ok, error] = Outcome(*req, nullptr);
    std::error_code ec;
    // The write error is used only if the request itself succeeded; otherwise the request's own
    // error is kept.
    if (ok && !closed) {
        ok = false;
        error = "cannot write '" + temp + "'";
    }
    if (ok) {
        // The temporary file sits beside the destination, as data.bin.download next to data.bin,
        // so this is a rename within one folder, and it replaces an existing file.
        fs::rename(temp, dest, ec);
        if (ec) {
            ok = false;
            error = "cannot replace '" + dest + "': " + ec.message();
        }
    }
    // The outcome of the removal is ignored; the text for the callback was already built and does
    // not depend on ec any more.
    if (!ok) fs::remove(temp, ec);
    Answer(cb, ok, ok ? std::string() : error);
}

// Waits a frame before the first check, so even a refused path is answered outside the script's
// call. The messages use `shown`, the name as the script gave it, not the resolved path.
engine::Routine ReadText(std::string path, std::string shown, engine::CallablePtr cb) {
    co_await engine::Next();
    std::error_code ec;
    if (path.empty()) {
        Answer(cb, false, "'" + shown + "' is not inside the streaming folder");
        co_return;
    }
    // With ec, a missing file is reported instead of thrown; size means nothing until ec has been
    // tested.
    auto size = fs::file_size(path, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        Answer(cb, false, "cannot read '" + shown + "'");
        co_return;
    }
    // Checked before reading, so an oversized file is not loaded into memory. A file of exactly
    // the limit is accepted.
    if (size > WebS().config.maxBodyBytes) {
        Answer(cb, false, "'" + shown + "' is larger than " + std::to_string(WebS().config.maxBodyBytes) + " bytes");
        co_return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets the fail state without end-of-file and is answered here, instead of
    // passing as an empty text.
    if (!in && !in.eof()) {
        Answer(cb, false, "cannot read '" + shown + "'");
        co_return;
    }
    CoreFoundation::Encoding utf8(CoreFoundation::Encoding::Kind::Utf8);
    Answer(cb, true, utf8.GetString(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size())));
}

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const CoreFoundation::CryptoLibrary& c = CoreFoundation::Crypto();
    if (!c.digest(bytes.data(), bytes.size(), digest, &len, c.md5(), nullptr))
        throw InvalidOperationError("WebProxy: MD5 is not available");
    static const char* hex = "0123456789abcdef";
    std::string s;
    // Two lower-case digits per byte, high half first: 0xA7 gives "a7", so the 16 bytes of an MD5
    // give 32 characters. The buffer fits the largest digest, and len says how much of it was
    // filled.
    for (unsigned int i = 0; i < len; ++i) {
        s += hex[digest[i] >> 4];
        s += hex[digest[i] & 15];
    }
    return s;
}

// Nil becomes an empty text, but a number or a table throws an error naming the script method.
std::string NilText(const Variant& v, const char* method) {
    if (v.IsNil()) return {};
    if (v.kind() != engine::VariantKind::String)
        throw ArgumentError(std::string("invalid arguments to method: ") + kScriptName + "." + method);
    return v.AsString();
}

}  // namespace

VANTOR_STATE(kWebProxyState, "WebProxy", webProxyState);

// Hands out a reference to the live settings, so a changed limit applies wherever it is read
// afterwards.
WebProxy::Config& WebProxy::Settings() { return WebS().config; }

// The params text is passed on unchanged under a JSON content type, so the script must have
// encoded it already.
void WebProxy::Post(const std::string& url, const std::string& params, engine::CallablePtr callback, int timeout) {
    if (!IsHttp(url)) return Start(Refuse(std::move(callback), NotHttp(url)));
    Request(WebRequest::Post(url, params, "application/json"), std::move(callback), timeout);
}

void WebProxy::Get(const std::string& url, const std::string& params, engine::CallablePtr callback, int timeout) {
    std::string full = url + params;  // a query brings its own "?"
    if (!IsHttp(full)) return Start(Refuse(std::move(callback), NotHttp(full)));
    Request(WebRequest::Get(full), std::move(callback), timeout);
}

// Address, path and temporary file are all settled before a request is created, so a refusal never
// leaves a transfer running.
void WebProxy::DownLoadFile(const std::string& url, const std::string& localFile, engine::CallablePtr callback,
                            engine::CallablePtr progress) {
    if (!IsHttp(url)) return Start(Refuse(std::move(callback), NotHttp(url)));
    std::string dest = Inside(engine::Application::persistentDataPath(), localFile);
    if (dest.empty())
        return Start(Refuse(std::move(callback), "destination '" + localFile + "' is outside the persistent folder"));
    std::error_code ec;
    // An error is not answered here; if the folder is missing, opening the temporary file fails
    // below and gives the answer.
    fs::create_directories(fs::path(dest).parent_path(), ec);
    // The old file stays until the new one is complete.
    std::string temp = dest + ".download";
    // Opening truncates, so a leftover from an interrupted download is overwritten, not resumed.
    auto body = std::make_shared<FileBody>(temp);
    if (!body->opened()) return Start(Refuse(std::move(callback), "cannot write '" + temp + "'"));
    auto req = WebRequest::Get(url);
    req->SetDownloadHandler(body);
    Start(Download(std::move(req), std::move(body), std::move(temp), std::move(dest), std::move(callback),
                   std::move(progress)));
}

void WebProxy::DownLoadFileEx(const std::string& url, const std::string& localFile, engine::CallablePtr callback,
                              engine::CallablePtr progress) {
    if (!IsHttp(url)) return Start(Refuse(std::move(callback), NotHttp(url)));
    WebProxyState& s = WebS();
    if (!s.downloader) {
        engine::GameObject* node = CoreFoundation::App::gameObject();
        // A missing launcher node is thrown at the caller, unlike a refused address, which goes to
        // the callback.
        if (!node) throw InvalidOperationError("WebProxy.DownLoadFileEx: no launcher node to download on");
        s.downloader = node->AddComponent<assets::VantorDownloadFile>();
    }
    assets::VantorDownloadFile::ProgressCallback onProgress;
    // Without a script callback onProgress stays empty, so no wrapper is made that would have
    // nothing to call.
    if (progress)
        onProgress = [progress](float p) {
            Variant args[] = {Variant(p)};
            Call(progress, args);
        };
    s.downloader->BeginDownLoadFile(
        url, localFile, [callback](bool ok, const std::string& error) { Answer(callback, ok, error); }, onProgress);
}

void WebProxy::ReadStreamingAssetsTxt(const std::string& fileName, engine::CallablePtr callback) {
    if (!callback) return;
    std::string path = fileName;
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    Start(ReadText(Inside(engine::Application::streamingAssetsPath(), path), fileName, std::move(callback)));
}

std::string WebProxy::GetTimeStamp(bool seconds) {
    using namespace std::chrono;
    // Microseconds are divided as a double to keep the fraction for the rounding below. That
    // rounds to the nearest whole number instead of cutting off: 1700000000600 ms gives
    // "1700000001" in seconds.
    double ms = double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
    double v = seconds ? ms / 1000.0 : ms;
    return std::to_string(static_cast<long long>(std::nearbyint(v)));
}

// The platform's default text encoding is UTF-8 here.
std::string WebProxy::GetMd5(const std::string& text) { return Md5Hex(text); }
// Hashes the string's bytes as they are, without conversion, so the result equals that of GetMd5.
std::string WebProxy::GetUTF8Md5(const std::string& text) { return Md5Hex(text); }

std::string WebProxy::GbkToUtf8(const std::string& text) {
    std::string gbk = CoreFoundation::EncodeHelper::encodingGBK().GetBytes(text);
    CoreFoundation::Encoding utf8(CoreFoundation::Encoding::Kind::Utf8);
    return utf8.GetString(reinterpret_cast<const uint8_t*>(gbk.data()), int(gbk.size()));
}

void WebProxy::Register(engine::TypeRegistration& r) {
    using engine::CallablePtr;
    using S = const std::string&;
    // Shorter overloads fill in defaults: no timeout means 0, no progress means null, and
    // GetTimeStamp without an argument counts in seconds. PostInCS and GetInCS run the same code
    // as Post and Get. The hash and encoding methods take a Variant, so that nil reaches NilText.
    r.Library("WebProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName(kScriptName)
            .StaticMethod("Post", [](S url, S p, CallablePtr cb) { WebProxy::Post(url, p, cb, 0); })
            .StaticMethod("Post", [](S url, S p, CallablePtr cb, int timeout) { WebProxy::Post(url, p, cb, timeout); })
            .StaticMethod("Get", [](S url, S p, CallablePtr cb) { WebProxy::Get(url, p, cb, 0); })
            .StaticMethod("Get", [](S url, S p, CallablePtr cb, int timeout) { WebProxy::Get(url, p, cb, timeout); })
            .StaticMethod("PostInCS", [](S url, S p, CallablePtr cb) { WebProxy::Post(url, p, cb, 0); })
            .StaticMethod("GetInCS", [](S url, S p, CallablePtr cb) { WebProxy::Get(url, p, cb, 0); })
            .StaticMethod("DownLoadFile",
                          [](S url, S f, CallablePtr cb) { WebProxy::DownLoadFile(url, f, cb, nullptr); })
            .StaticMethod("DownLoadFile",
                          [](S url, S f, CallablePtr cb, CallablePtr pr) { WebProxy::DownLoadFile(url, f, cb, pr); })
            .StaticMethod("DownLoadFileEx",
                          [](S url, S f, CallablePtr cb) { WebProxy::DownLoadFileEx(url, f, cb, nullptr); })
            .StaticMethod("DownLoadFileEx",
                          [](S url, S f, CallablePtr cb, CallablePtr pr) { WebProxy::DownLoadFileEx(url, f, cb, pr); })
            .StaticMethod("ReadStreamingAssetsTxt",
                          [](S f, CallablePtr cb) { WebProxy::ReadStreamingAssetsTxt(f, cb); })
            .StaticMethod("GetTimeStamp", [] { return WebProxy::GetTimeStamp(true); })
            .StaticMethod("GetTimeStamp", [](bool seconds) { return WebProxy::GetTimeStamp(seconds); })
            .StaticMethod("GetMd5", [](const Variant& s) { return WebProxy::GetMd5(NilText(s, "GetMd5")); })
            .StaticMethod("GetUTF8Md5", [](const Variant& s) { return WebProxy::GetUTF8Md5(NilText(s, "GetUTF8Md5")); })
            .StaticMethod("GbkToUtf8", [](const Variant& s) { return WebProxy::GbkToUtf8(NilText(s, "GbkToUtf8")); });
    });
}

}  // namespace vantor::services
