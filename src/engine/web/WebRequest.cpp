#include "engine/web/WebRequest.h"

#include <condition_variable>
#include <deque>
#include <optional>
#include <thread>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/MainThread.h"
#include "engine/web/CurlLibrary.h"

namespace vantor::engine {

namespace {

std::string LowerHeader(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string Trim(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

bool DownloadHandlerBuffer::ReceiveData(const uint8_t* data, size_t size) {
    std::lock_guard lock(mu_);
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
}

std::vector<uint8_t> DownloadHandlerBuffer::data() const {
    std::lock_guard lock(mu_);
    return bytes_;
}

std::string DownloadHandlerBuffer::text() const {
    std::lock_guard lock(mu_);
    return std::string(bytes_.begin(), bytes_.end());
}

bool CappedTextHandler::ReceiveData(const uint8_t* data, size_t size) {
    std::lock_guard lock(mu_);
    if (bytes_.size() + size > cap_) {
        over_ = true;
        return false;
    }
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return true;
}

std::string CappedTextHandler::text() const {
    std::lock_guard lock(mu_);
    return bytes_;
}

bool CappedTextHandler::over() const {
    std::lock_guard lock(mu_);
    return over_;
}

CurlLibrary::CurlLibrary(const std::string& soname) : lib(soname, "HTTP requests") {
    lib.Bind(global_init, "curl_global_init");
    lib.Bind(easy_init, "curl_easy_init");
    lib.Bind(easy_setopt, "curl_easy_setopt");
    lib.Bind(easy_getinfo, "curl_easy_getinfo");
    lib.Bind(easy_cleanup, "curl_easy_cleanup");
    lib.Bind(easy_strerror, "curl_easy_strerror");
    lib.Bind(multi_init, "curl_multi_init");
    lib.Bind(multi_add_handle, "curl_multi_add_handle");
    lib.Bind(multi_remove_handle, "curl_multi_remove_handle");
    lib.Bind(multi_perform, "curl_multi_perform");
    lib.Bind(multi_info_read, "curl_multi_info_read");
    lib.Bind(multi_poll, "curl_multi_poll");
    lib.Bind(multi_wakeup, "curl_multi_wakeup");
    lib.Bind(multi_cleanup, "curl_multi_cleanup");
    lib.Bind(slist_append, "curl_slist_append");
    lib.Bind(slist_free_all, "curl_slist_free_all");
}

// One thread driving a curl multi handle: transfers run concurrently and never on the main thread.
// One per runtime; its Clear stops the thread (aborting what is left) before any state goes.
// libcurl is opened by the first request, not with the runtime.
class HttpWorker {
public:
    static HttpWorker& Instance();
    void Clear() { Shutdown(true); }

    // Opens libcurl (once per runtime); throws LibraryError naming it when it is missing.
    void Load() {
        std::lock_guard lock(mu_);
        if (curl_) return;
        curl_.emplace();
        curl_->global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_->multi_init();
    }

    void Submit(std::shared_ptr<WebRequest> r) {
        Load();
        {
            std::lock_guard lock(mu_);
            if (!thread_.joinable()) Start();
            incoming_.push_back(std::move(r));
        }
        curl_->multi_wakeup(multi_);
    }

    void Shutdown(bool abortAll) {
        {
            std::lock_guard lock(mu_);
            if (!thread_.joinable()) return;
            stop_ = true;
            abortAll_ = abortAll;
        }
        curl_->multi_wakeup(multi_);
        thread_.join();
        std::lock_guard lock(mu_);
        stop_ = false;
    }

    ~HttpWorker() {
        Shutdown(true);
        if (multi_) curl_->multi_cleanup(multi_);
    }

private:
    struct Transfer {
        std::shared_ptr<WebRequest> req;
        const CurlLibrary* curl = nullptr;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        bool handlerFailed = false;
        bool responseSeen = false;
    };

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }

    static size_t OnData(char* p, size_t size, size_t n, void* ud) {
        auto* t = static_cast<Transfer*>(ud);
        size_t len = size * n;
        if (!t->responseSeen) {
            t->responseSeen = true;
            long code = 0;
            t->curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            if (t->req->handler_ && !t->req->handler_->ReceiveResponse(code, t->req->headers_)) {
                t->handlerFailed = true;
                return 0;
            }
        }
        t->req->downloaded_ += len;
        if (t->req->handler_ && !t->req->handler_->ReceiveData(reinterpret_cast<const uint8_t*>(p), len)) {
            t->handlerFailed = true;
            return 0;  // makes curl stop with a write error
        }
        return len;
    }

    static size_t OnHeader(char* p, size_t size, size_t n, void* ud) {
        auto* t = static_cast<Transfer*>(ud);
        std::string line(p, size * n);
        // A new status line (redirects, 100-continue) starts a fresh header set.
        if (line.rfind("HTTP/", 0) == 0) t->req->headers_.clear();
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = LowerHeader(Trim(line.substr(0, colon)));
            std::string value = Trim(line.substr(colon + 1));
            t->req->headers_[name] = value;
            if (name == "content-length") {
                try {
                    uint64_t len = std::stoull(value);
                    t->req->expected_ = len;
                    if (t->req->handler_) t->req->handler_->ReceiveContentLength(len);
                } catch (...) {}
            }
        }
        return size * n;
    }

    static int OnProgress(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(ud);
        return t->req->abort_.load() ? 1 : 0;
    }

    void Begin(std::shared_ptr<WebRequest> r) {
        auto t = std::make_unique<Transfer>();
        t->req = std::move(r);
        t->curl = &*curl_;
        const CurlLibrary& c = *curl_;
        CURL* e = c.easy_init();
        t->easy = e;
        WebRequest& q = *t->req;
        c.easy_setopt(e, CURLOPT_URL, q.url_.c_str());
        c.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        c.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        c.easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        c.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        c.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        if (q.method_ == "HEAD") c.easy_setopt(e, CURLOPT_NOBODY, 1L);
        else if (q.method_ == "POST") {
            c.easy_setopt(e, CURLOPT_POST, 1L);
            c.easy_setopt(e, CURLOPT_POSTFIELDS, q.body_.data());
            c.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(q.body_.size()));
        }
        for (auto& [k, v] : q.requestHeaders_) t->headers = c.slist_append(t->headers, (k + ": " + v).c_str());
        if (t->headers) c.easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        if (q.timeout > 0) c.easy_setopt(e, CURLOPT_TIMEOUT, long(q.timeout));
        c.easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData);
        c.easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        c.easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
        c.easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        c.easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        c.easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        c.easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
        c.easy_setopt(e, CURLOPT_PRIVATE, t.get());
        c.multi_add_handle(multi_, e);
        running_.push_back(std::move(t));
    }

    void Finish(Transfer* t, CURLcode code) {
        WebRequest& q = *t->req;
        long http = 0;
        const CurlLibrary& c = *curl_;
        c.easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &http);
        WebRequest::Result res;
        std::string error;
        if (q.abort_.load()) {
            res = WebRequest::Result::Aborted;
            error = "Request aborted";
        } else if (code != CURLE_OK) {
            res = WebRequest::Result::ConnectionError;
            error = t->handlerFailed ? "Download handler failed" : c.easy_strerror(code);
        } else if (http >= 400) {
            res = WebRequest::Result::ProtocolError;
            error = "HTTP/1.1 " + std::to_string(http);
        } else {
            res = WebRequest::Result::Success;
        }
        if (q.handler_) q.handler_->CompleteContent();
        c.multi_remove_handle(multi_, t->easy);
        c.easy_cleanup(t->easy);
        c.slist_free_all(t->headers);
        auto req = t->req;
        // Result fields are written on the main thread only, so readers there never race.
        MainThread::Post([req, res, http, error] {
            req->result_ = res;
            req->responseCode_ = http;
            req->error_ = error;
            req->op_->SetProgress(1.0f);
            req->op_->Complete();
        });
        std::erase_if(running_, [t](auto& p) { return p.get() == t; });
    }

    void Run() {
        for (;;) {
            std::vector<std::shared_ptr<WebRequest>> incoming;
            bool stop, abortAll;
            {
                std::lock_guard lock(mu_);
                incoming.swap(incoming_);
                stop = stop_;
                abortAll = abortAll_;
            }
            for (auto& r : incoming) Begin(std::move(r));
            if (stop && abortAll)
                for (auto& t : running_) t->req->abort_ = true;
            if (stop && running_.empty()) return;
            int still = 0;
            const CurlLibrary& c = *curl_;
            c.multi_perform(multi_, &still);
            int left = 0;
            while (CURLMsg* m = c.multi_info_read(multi_, &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                c.easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
                Finish(t, m->data.result);
            }
            c.multi_poll(multi_, nullptr, 0, 100, nullptr);
        }
    }

    std::optional<CurlLibrary> curl_;  // set once, before the thread starts
    CURLM* multi_ = nullptr;
    std::mutex mu_;
    std::thread thread_;
    std::vector<std::shared_ptr<WebRequest>> incoming_;
    std::vector<std::unique_ptr<Transfer>> running_;  // worker thread only
    bool stop_ = false, abortAll_ = false;
};

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest("GET", std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::Head(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest("HEAD", std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
    auto r = std::shared_ptr<WebRequest>(new WebRequest("POST", std::move(url)));
    r->body_ = std::move(body);
    r->SetRequestHeader("Content-Type", contentType);
    return r;
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (op_) throw InvalidOperationError("request headers are fixed once the request is sent");
    // A header line must not smuggle a second header or a second request.
    for (char c : name + value)
        if (c == '\r' || c == '\n') throw ArgumentError("header '" + name + "' holds a line break");
    if (name.empty() || name.find(':') != std::string::npos) throw ArgumentError("bad header name '" + name + "'");
    requestHeaders_.emplace_back(name, value);
}

std::shared_ptr<AsyncOperation> WebRequest::SendWebRequest() {
    if (op_) return op_;
    HttpWorker& worker = HttpWorker::Instance();
    worker.Load();  // a missing libcurl fails the call, leaving the request unsent
    op_ = std::make_shared<AsyncOperation>();
    worker.Submit(shared_from_this());
    return op_;
}

void WebRequest::Abort() { abort_ = true; }

std::string WebRequest::GetResponseHeader(const std::string& name) const {
    auto it = headers_.find(LowerHeader(name));
    return it == headers_.end() ? std::string() : it->second;
}

float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    uint64_t e = expected_.load();
    if (!e) return 0.0f;
    double p = double(downloaded_.load()) / double(e);
    return p > 1.0 ? 1.0f : float(p);
}

namespace {
StateSlot<HttpWorker> httpWorker;
}  // namespace

VANTOR_STATE(kHttpWorkerState, "WebRequest", httpWorker);

HttpWorker& HttpWorker::Instance() { return httpWorker.Get("WebRequest"); }

void WebRequest::ShutdownWorker(bool abortAll) { HttpWorker::Instance().Shutdown(abortAll); }

}  // namespace vantor::engine
