/*
 * Turns a C++ type into a flat registry name: it demangles the type, strips a leading vantor:: and
 * writes each :: as one underscore.
 */
#include "framework/application/SingletonComponent.h"

#include <cxxabi.h>

#include <cstdlib>

namespace vantor::CoreFoundation {

std::string SingletonComponentTypeName(const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string s = status == 0 && d ? d : t.name();
    // The demangled buffer is malloc'ed and owned by the caller; s is already a copy.
    std::free(d);
    if (s.starts_with("vantor::")) s = s.substr(8);
    std::string out = "SingletonComponent_";
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            out += '_';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace vantor::CoreFoundation
