#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/web/WebRequest.h"

namespace vantor::assets {

// Receives a download into the partial file (destination + ".tmp") and keeps the info file
// (destination + ".dinfo": the URL without credentials, the total length, the server's validator)
// so that an interrupted download resumes. Data arrives on the HTTP worker thread.
class VantorDownloadFileHandler : public engine::DownloadHandler {
public:
    VantorDownloadFileHandler(std::string srcUrl, std::string destFile);
    ~VantorDownloadFileHandler() override;

    int64_t GetContentLength() const { return mInfoLen; }
    int64_t GetCurrentDataLength() const { return mDataLen; }
    const std::string& validator() const { return mValidator; }
    // Records a new total length (and validator) and discards the partial data.
    void Reset(int64_t contentLeng, const std::string& validator = {});
    // Opens the partial file for appending; mDataLen is its length.
    void BeginDownload();
    void Dispose();

    // Worker thread.
    bool ReceiveResponse(long code, const std::map<std::string, std::string>& headers) override;
    bool ReceiveData(const uint8_t* data, size_t size) override;

    // Bytes now in the partial file (main thread, after the transfer).
    int64_t PartialLength() const;
    bool restartedFromZero() const { return restarted_; }

    static std::string InfoPath(const std::string& dest) { return dest + ".dinfo"; }
    static std::string PartPath(const std::string& dest) { return dest + ".tmp"; }
    // The URL as stored and compared: user name and password removed.
    static std::string StripCredentials(const std::string& url);

private:
    void WriteInfo(bool withLength);

    std::string mSrcUrl, mDestFile, mValidator;
    int64_t mInfoLen = 0;
    int64_t mDataLen = 0;
    std::unique_ptr<std::ofstream> mFileStream;
    mutable std::mutex mu_;
    bool restarted_ = false;
    bool failed_ = false;
    bool writeBody_ = false;  // only a 200 or a matching 206 body reaches the partial file
};

// Resumable downloads as routines of a component on the launcher's node.
class VantorDownloadFile : public engine::Behaviour {
    VANTOR_OBJECT(VantorDownloadFile, engine::Behaviour)
public:
    using EndCallback = std::function<void(bool ok, const std::string& error)>;
    using ProgressCallback = std::function<void(float progress)>;

    // `destFile` is relative to the persistent folder (or absolute inside it); anything that
    // would leave that folder ends at once with an error.
    void BeginDownLoadFile(const std::string& url, const std::string& destFile, EndCallback endCallback,
                           ProgressCallback progressCallback);
    size_t activeDownloads() const { return active_; }

protected:
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    struct Download;
    engine::Routine Run(std::shared_ptr<Download> d);
    void DisposeAll();

    std::vector<std::shared_ptr<engine::WebRequest>> requests_;
    std::vector<std::shared_ptr<VantorDownloadFileHandler>> handlers_;
    std::vector<std::shared_ptr<Download>> downloads_;
    size_t active_ = 0;
};

}  // namespace vantor::assets
