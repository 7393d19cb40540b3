#include "engine/core/SharedLibrary.h"

#include <dlfcn.h>

namespace vantor::engine {

SharedLibrary::SharedLibrary(std::string soname, std::string purpose)
    : soname_(std::move(soname)), purpose_(std::move(purpose)) {
    handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* why = ::dlerror();
        throw LibraryError(purpose_ + " need the shared library " + soname_ + ", which could not be loaded (" +
                           (why ? why : "unknown reason") + "); install the Debian package that provides it");
    }
}

void* SharedLibrary::Symbol(const char* symbol) const {
    ::dlerror();
    void* p = ::dlsym(handle_, symbol);
    if (!p) {
        const char* why = ::dlerror();
        throw LibraryError(purpose_ + " need " + symbol + " from " + soname_ + ", which lacks it (" +
                           (why ? why : "no such symbol") + ")");
    }
    return p;
}

}  // namespace vantor::engine
