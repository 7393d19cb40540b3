#pragma once
// A Debian-packaged library the client opens when a run first needs it (HTTP, text conversion),
// so that a run that never uses it never maps it or its dependencies at start-up.
#include <string>

#include "engine/core/Error.h"

namespace vantor::engine {

// A library or one of its functions is missing; the message names the library (and the function).
class LibraryError : public Error {
public:
    using Error::Error;
};

class SharedLibrary {
public:
    // Opens `soname` for `purpose` (said in the error, e.g. "HTTP requests"). The library stays
    // mapped for the rest of the process: what it registered (threads, exit handlers) outlives
    // this object.
    SharedLibrary(std::string soname, std::string purpose);

    // The address of `symbol`; throws LibraryError when the library lacks it.
    void* Symbol(const char* symbol) const;

    // Sets `fn` to `symbol`, typed as the caller declares it (from the library's own header).
    template <class F>
    void Bind(F*& fn, const char* symbol) const {
        fn = reinterpret_cast<F*>(Symbol(symbol));
    }

    const std::string& soname() const { return soname_; }

private:
    std::string soname_, purpose_;
    void* handle_ = nullptr;
};

}  // namespace vantor::engine
