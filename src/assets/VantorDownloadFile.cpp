/*
 * Downloads a file over HTTP into a partial file that survives an interruption, and renames it
 * onto the destination once complete. `BeginDownLoadFile` checks the destination and starts `Run`,
 * which asks for length and validator with a HEAD request, compares them with the info file and
 * then sends at most two GETs. Their bodies pass through the handler, whose stream is shared with
 * the HTTP thread under `mu_`. The info file has to be settled before the stream is opened, and
 * the stream closed before the rename. Every outcome is reported through `Download::Finish`.
 */
#include "assets/VantorDownloadFile.h"

#include <filesystem>

#include "engine/core/Error.h"
#include "framework/helpers/StringHelper.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "framework/log/Log.h"

namespace vantor::assets {

using CoreFoundation::StringHelper;

namespace fs = std::filesystem;
using engine::Console;
using engine::WebRequest;

namespace {

// A file that cannot be opened gives an empty list, which the handler's constructor treats as
// having nothing to resume.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    std::string l;
    while (std::getline(f, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

bool ParseLength(const std::string& s, int64_t& out) {
    // Eighteen digits always fit in an `int64_t`, so `stoll` below cannot throw. On failure `out`
    // keeps the caller's value.
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::stoll(s);
    return true;
}

// The destination under the persistent folder, or empty when it would leave it.
std::string ResolveInsidePersistent(const std::string& dest) {
    fs::path root = fs::absolute(engine::Application::persistentDataPath()).lexically_normal();
    fs::path p = fs::path(dest).is_absolute() ? fs::path(dest) : root / dest;
    // Normalising first resolves inner dots: `sub/../../x` under a root `/data/app` becomes
    // `/data/x`, whose relative form `../x` is refused below.
    p = p.lexically_normal();
    auto rel = p.lexically_relative(root);
    // The relative path is empty when the two share no root, such as another drive, and "." when
    // the destination is the folder itself.
    if (rel.empty() || rel == "." || *rel.begin() == "..") return {};
    return p.string();
}

}  // namespace

std::string VantorDownloadFileHandler::StripCredentials(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t hostStart = scheme + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    // The search stops where the path begins: in `user:pw@host/a@b` it finds the @ before the
    // host, not the one in the path. Taking the last one also covers a password that contains an
    // @.
    size_t at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
    if (at == std::string::npos || at < hostStart) return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

// Decides whether an earlier attempt can be resumed. If the info file names the same URL, ignoring
// ASCII case and credentials, its length and validator are loaded and the partial file is kept;
// otherwise both files start afresh.
VantorDownloadFileHandler::VantorDownloadFileHandler(std::string srcUrl, std::string destFile)
    : mSrcUrl(std::move(srcUrl)), mDestFile(std::move(destFile)) {
    fs::path dir = fs::path(mDestFile).parent_path();
    // Opening an output stream does not create folders, so the parent has to exist before the info
    // file is written.
    if (!dir.empty()) fs::create_directories(dir);
    std::string url = StripCredentials(mSrcUrl);
    auto lines = ReadLines(InfoPath(mDestFile));
    if (!lines.empty() && !lines[0].empty() &&
        StringHelper::ToLowerAscii(lines[0]) == StringHelper::ToLowerAscii(url)) {
        // Without a recorded length `mInfoLen` stays 0, and `Run` will then see a mismatch with
        // any non-zero length the server reports.
        if (lines.size() > 1) ParseLength(lines[1], mInfoLen);
        if (lines.size() > 2) mValidator = lines[2];
        return;  // the partial file stays for resuming
    }
    WriteInfo(false);
    std::error_code ec;
    fs::remove(PartPath(mDestFile), ec);
}

VantorDownloadFileHandler::~VantorDownloadFileHandler() { Dispose(); }

// The constructor reads these lines back by position, so the order is fixed: URL, length,
// validator. The validator is written only after a length, which keeps it on the third line.
void VantorDownloadFileHandler::WriteInfo(bool withLength) {
    std::ofstream f(InfoPath(mDestFile), std::ios::trunc);
    f << StripCredentials(mSrcUrl) << "\n";
    if (withLength) {
        f << mInfoLen << "\n";
        if (!mValidator.empty()) f << mValidator << "\n";
    }
}

// Call this only while the stream is closed, as `Run` does: an open stream would go on writing to
// the removed file instead of a new one.
void VantorDownloadFileHandler::Reset(int64_t contentLeng, const std::string& validator) {
    mInfoLen = contentLeng;
    mValidator = validator;
    WriteInfo(true);
    std::error_code ec;
    fs::remove(PartPath(mDestFile), ec);
}

void VantorDownloadFileHandler::BeginDownload() {
    std::lock_guard lock(mu_);
    // Append mode keeps earlier bytes and creates the file if it is missing, so the size read next
    // is 0 for a fresh download.
    mFileStream = std::make_unique<std::ofstream>(PartPath(mDestFile), std::ios::binary | std::ios::app);
    std::error_code ec;
    auto size = fs::file_size(PartPath(mDestFile), ec);
    // This is the offset the transfer starts from; `ReceiveData` does not advance it.
    mDataLen = ec ? 0 : int64_t(size);
}

bool VantorDownloadFileHandler::ReceiveResponse(long code, const std::map<std::string, std::string>& headers) {
    std::lock_guard lock(mu_);
    if (!mFileStream) return false;
    writeBody_ = false;
    if (code == 206) {
        // The range must start where our partial data ends.
        auto it = headers.find("content-range");
        int64_t start = -1;
        // For `bytes 500-999/1000` the parsed start is 500, accepted only if 500 bytes are already
        // held. A missing or unreadable header leaves -1, which matches no length.
        if (it != headers.end() && it->second.rfind("bytes ", 0) == 0) {
            std::string v = it->second.substr(6);
            ParseLength(v.substr(0, v.find('-')), start);
        }
        if (start == mDataLen) {
            writeBody_ = true;
            return true;
        }
        failed_ = true;
        return false;
    }
    if (code == 200) {
        // The whole body came back (Range ignored, or the validator no longer matched): start over
        // so the partial file never mixes two versions.
        mFileStream = std::make_unique<std::ofstream>(PartPath(mDestFile), std::ios::binary | std::ios::trunc);
        mDataLen = 0;
        restarted_ = true;
        writeBody_ = true;
        return true;
    }
    // Any other reply's body (an error page) is not part of the file: it is read and dropped,
    // and the request ends with its status.
    return true;
}

bool VantorDownloadFileHandler::ReceiveData(const uint8_t* data, size_t size) {
    std::lock_guard lock(mu_);
    // After `Dispose` there is no stream, so data arriving late on the worker thread is refused.
    if (!mFileStream) return false;
    if (!writeBody_) return true;
    mFileStream->write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!*mFileStream) {
        failed_ = true;
        return false;
    }
    return true;
}

int64_t VantorDownloadFileHandler::PartialLength() const {
    std::lock_guard lock(mu_);
    // Buffered bytes are not yet part of the size on disk, so they are flushed before measuring.
    if (mFileStream) mFileStream->flush();
    std::error_code ec;
    auto size = fs::file_size(PartPath(mDestFile), ec);
    return ec ? 0 : int64_t(size);
}

// Waits on the lock for a write in progress, and may be called repeatedly. Both files stay on disk
// so that a later attempt can resume.
void VantorDownloadFileHandler::Dispose() {
    std::lock_guard lock(mu_);
    if (mFileStream) {
        Console::Log("VantorDownloadFileHandler Dispose");
        mFileStream->close();
        mFileStream.reset();
    }
}

// Shared by the coroutine and `downloads_`, so `DisposeAll` can still report the end of a download
// whose coroutine it has stopped.
struct VantorDownloadFile::Download {
    std::string url, dest;
    EndCallback end;
    ProgressCallback progress;
    bool ended = false;
    void Finish(bool ok, const std::string& error) {
        if (ended) return;  // exactly once
        // Set before the callback runs, so a nested call does nothing. Ended downloads remain in
        // `downloads_`, and this flag also silences the later call from `DisposeAll`.
        ended = true;
        if (end) end(ok, error);
    }
};

VANTOR_DEFINE_TYPE(VantorDownloadFile, "VantorDownloadFile")
void VantorDownloadFile::Bind(engine::ClassBuilder<VantorDownloadFile>& b) {
    b.Method("BeginDownLoadFile", &VantorDownloadFile::BeginDownLoadFile);
}

void VantorDownloadFile::BeginDownLoadFile(const std::string& url, const std::string& destFile, EndCallback endCallback,
                                           ProgressCallback progressCallback) {
    auto d = std::make_shared<Download>();
    d->url = url;
    d->end = std::move(endCallback);
    d->progress = std::move(progressCallback);
    d->dest = ResolveInsidePersistent(destFile);
    // Checked before `Run`, because constructing the handler already creates folders and files.
    // The end callback then fires before this method returns.
    if (d->dest.empty()) {
        d->Finish(false, "destination '" + destFile + "' is outside the persistent folder");
        return;
    }
    downloads_.push_back(d);
    StartCoroutine(Run(d));
}

// Takes the pointer by value so that the coroutine frame keeps the download alive across
// suspensions.
engine::Routine VantorDownloadFile::Run(std::shared_ptr<Download> d) {
    ++active_;
    // The destructor lowers the count on each `co_return` and also when a suspended frame is
    // destroyed.
    struct Count {
        size_t& n;
        ~Count() { --n; }
    } count{active_};
    auto handler = std::make_shared<VantorDownloadFileHandler>(d->url, d->dest);
    handlers_.push_back(handler);

    // Length check.
    auto head = WebRequest::Head(d->url);
    requests_.push_back(head);
    co_await *head->SendWebRequest();
    if (head->result() != WebRequest::Result::Success) {
        Console::Log(head->error());
        d->Finish(false, head->error());
        co_return;
    }
    int64_t length = -1;
    if (!ParseLength(head->GetResponseHeader("Content-Length"), length)) length = -1;
    std::string validator = head->GetResponseHeader("ETag");
    if (validator.empty()) validator = head->GetResponseHeader("Last-Modified");
    if (length >= 0) {
        CoreFoundation::Log::InfoFormat("File length {0}", length);
        // Both must match: a file changed on the server but still 1000 bytes long is caught by its
        // validator.
        if (length != handler->GetContentLength() || validator != handler->validator()) {
            CoreFoundation::Log::InfoFormat("文件不匹配，需要重新下载 {0} {1}", length, handler->GetContentLength());
            handler->Reset(length, validator);
        }
    } else {
        // Without a length nothing can be checked or resumed: fetch it whole.
        handler->Reset(0, validator);
    }

    // Transfer, unless the partial file already holds everything.
    Console::Log("Begin Download File");
    handler->BeginDownload();
    std::shared_ptr<WebRequest> get;
    // A second pass from zero when the server rejects the range (416).
    for (int pass = 0; pass < 2 && !(length > 0 && handler->GetCurrentDataLength() == length); ++pass) {
        if (pass > 0) {
            if (get->responseCode() != 416) break;
            // The partial data does not fit what the server has: discard it and start over.
            Console::Log("Range rejected, download again from zero");
            // The stream must be closed before `Reset` removes the file, and reopened afterwards
            // so that `mDataLen` is 0 again.
            handler->Dispose();
            handler->Reset(length, validator);
            handler->BeginDownload();
        }
        get = WebRequest::Get(d->url);
        requests_.push_back(get);
        int64_t from = length >= 0 ? handler->GetCurrentDataLength() : 0;
        CoreFoundation::Log::InfoFormat("Range bytes={0}-", from);
        if (from > 0) {
            get->SetRequestHeader("Range", "bytes=" + std::to_string(from) + "-");
            // If the file has changed, the server answers 200 with the whole body instead of a
            // range, and `ReceiveResponse` then truncates the partial file.
            if (!validator.empty()) get->SetRequestHeader("If-Range", validator);
        }
        get->SetDownloadHandler(handler);
        auto op = get->SendWebRequest();
        while (!op->isDone()) {
            if (d->progress) d->progress(get->downloadProgress());
            co_await engine::Next();
        }
        co_await engine::Next();
    }
    int64_t have = handler->PartialLength();
    handler->Dispose();
    if (get && get->result() != WebRequest::Result::Success) {
        d->Finish(false, get->error());
        co_return;
    }
    // Measured from the file on disk. When the length is unknown, the request's own success has to
    // suffice.
    if (length >= 0 && have != length) {
        d->Finish(false, "download incomplete: " + std::to_string(have) + " of " + std::to_string(length) + " bytes");
        co_return;
    }
    // Complete: the partial file becomes the destination in one step.
    std::error_code ec;
    // The partial file lies beside the destination, so this is a rename within one folder.
    fs::rename(VantorDownloadFileHandler::PartPath(d->dest), d->dest, ec);
    if (ec) {
        d->Finish(false, "cannot move the download into place: " + ec.message());
        co_return;
    }
    // Removed only after the rename: if that fails, the next attempt finds a complete partial file
    // and goes straight to renaming it.
    fs::remove(VantorDownloadFileHandler::InfoPath(d->dest), ec);
    if (d->progress) d->progress(1.0f);
    d->Finish(true, "");
}

// Coroutines stop first so that none resumes on an aborted request. The callbacks come last, when
// requests and streams are already closed.
void VantorDownloadFile::DisposeAll() {
    StopAllCoroutines();
    for (auto& r : requests_) r->Abort();
    requests_.clear();
    for (auto& h : handlers_) h->Dispose();
    handlers_.clear();
    for (auto& d : downloads_) d->Finish(false, "download cancelled");
    downloads_.clear();
}

// Destroy and quit may both arrive; the second pass finds empty lists.
void VantorDownloadFile::OnDestroy() { DisposeAll(); }
void VantorDownloadFile::OnApplicationQuit() { DisposeAll(); }

}  // namespace vantor::assets
