#pragma once
#include <cstddef>
#include <string>

#include "engine/core/Callable.h"

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// The scripts' `WebProxy`: HTTP posts and gets answered to a script function, file downloads with
// progress (plain and resumable), texts of the streaming folder, and four helpers. Every request
// is a routine on the launcher; callbacks run on the main thread, once per request.
//
// Guarded against what comes from outside: only http and https addresses, certificate checks
// left on, bodies kept in memory capped (Settings().maxBodyBytes), a plain download written to a
// temporary file that replaces the old one only on success and only inside the persistent folder,
// and streaming texts read only from inside the streaming folder.
struct WebProxy {
    struct Config {
        size_t maxBodyBytes = size_t(16) << 20;  // a larger answer fails the request
    };
    static Config& Settings();

    static void Register(engine::TypeRegistration& r);

    static void Post(const std::string& url, const std::string& params, engine::CallablePtr callback, int timeout);
    static void Get(const std::string& url, const std::string& params, engine::CallablePtr callback, int timeout);
    static void DownLoadFile(const std::string& url, const std::string& localFile, engine::CallablePtr callback,
                             engine::CallablePtr progress);
    static void DownLoadFileEx(const std::string& url, const std::string& localFile, engine::CallablePtr callback,
                               engine::CallablePtr progress);
    static void ReadStreamingAssetsTxt(const std::string& fileName, engine::CallablePtr callback);
    // Seconds (or milliseconds) since 1970-01-01 UTC, rounded half to even.
    static std::string GetTimeStamp(bool seconds);
    static std::string GetMd5(const std::string& text);
    static std::string GetUTF8Md5(const std::string& text);
    static std::string GbkToUtf8(const std::string& text);
};

}  // namespace vantor::services
