#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/runtime/AsyncOperation.h"

namespace vantor::engine {

// Receives a response body. ReceiveData runs on the HTTP worker thread: a handler must not touch
// scripts or engine objects there. Returning false aborts the transfer.
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;
    virtual bool ReceiveData(const uint8_t* data, size_t size) = 0;
    virtual void ReceiveContentLength(uint64_t length) {}
    // Before the first body byte of the final response (after redirects): its status and
    // lower-cased headers. Returning false aborts the transfer.
    virtual bool ReceiveResponse(long code, const std::map<std::string, std::string>& headers) { return true; }
    // Worker thread, after the last byte (also after a failure).
    virtual void CompleteContent() {}
};

class DownloadHandlerBuffer : public DownloadHandler {
public:
    bool ReceiveData(const uint8_t* data, size_t size) override;
    std::vector<uint8_t> data() const;
    std::string text() const;

private:
    mutable std::mutex mu_;
    std::vector<uint8_t> bytes_;
};

// A text body kept in memory up to `cap` bytes; a longer one aborts the transfer and reads over().
class CappedTextHandler : public DownloadHandler {
public:
    explicit CappedTextHandler(size_t cap) : cap_(cap) {}
    bool ReceiveData(const uint8_t* data, size_t size) override;
    std::string text() const;
    bool over() const;

private:
    mutable std::mutex mu_;
    std::string bytes_;
    size_t cap_;
    bool over_ = false;
};

// One HTTP request run by the engine's HTTP worker (libcurl), never blocking the main thread. The
// result (code, headers, error) is handed to the main thread and the operation completes there at
// the next frame step that drains the main-thread queue.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError, Aborted };

    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Head(std::string url);
    static std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType);

    void SetRequestHeader(const std::string& name, const std::string& value);
    void SetDownloadHandler(std::shared_ptr<DownloadHandler> h) { handler_ = std::move(h); }
    const std::shared_ptr<DownloadHandler>& downloadHandler() const { return handler_; }
    int timeout = 0;  // seconds; 0 means none

    // Starts the transfer once; later calls return the same operation.
    std::shared_ptr<AsyncOperation> SendWebRequest();
    void Abort();

    bool isDone() const { return op_ && op_->isDone(); }
    Result result() const { return result_; }
    long responseCode() const { return responseCode_; }
    const std::string& error() const { return error_; }
    // Case-insensitive; empty when absent.
    std::string GetResponseHeader(const std::string& name) const;
    const std::map<std::string, std::string>& responseHeaders() const { return headers_; }
    float downloadProgress() const;
    uint64_t downloadedBytes() const { return downloaded_.load(); }
    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }

    // Wait for every running transfer to end (shutdown); aborts them first when asked.
    static void ShutdownWorker(bool abortAll);

private:
    friend class HttpWorker;
    WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

    std::string method_, url_, body_;
    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    std::shared_ptr<DownloadHandler> handler_;
    std::shared_ptr<AsyncOperation> op_;

    // Worker side, handed over to the main thread in one step.
    std::atomic<bool> abort_{false};
    std::atomic<uint64_t> downloaded_{0};
    std::atomic<uint64_t> expected_{0};
    Result result_ = Result::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::map<std::string, std::string> headers_;  // lower-cased names
};

}  // namespace vantor::engine
