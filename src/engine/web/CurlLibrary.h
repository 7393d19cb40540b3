#pragma once
// libcurl, opened on the first request: a run that never downloads never maps it and the thirty
// libraries it brings. Built against curl's header, so each function keeps its declared type.
#include <curl/curl.h>

#include <string>

#include "engine/core/SharedLibrary.h"

namespace vantor::engine {

// The library the Debian package libcurl4 installs (the one the build's header belongs to).
inline constexpr const char* kCurlSoname = "libcurl.so.4";

struct CurlLibrary {
    // Opens `soname` and binds every function the HTTP worker calls; throws LibraryError naming
    // the library (or the missing function).
    explicit CurlLibrary(const std::string& soname = kCurlSoname);

    SharedLibrary lib;
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

}  // namespace vantor::engine
