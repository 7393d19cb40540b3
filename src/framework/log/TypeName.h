#pragma once
#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

namespace vantor::CoreFoundation {

// The simple (unqualified) class name of a dynamic C++ type, for messages.
inline std::string SimpleTypeName(const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string s = status == 0 && d ? d : t.name();
    std::free(d);
    // Drop template arguments' qualification only at the outer level: "ns::A<ns::B>" -> "A<ns::B>".
    size_t depth = 0, cut = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') ++depth;
        else if (s[i] == '>') --depth;
        else if (depth == 0 && s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') cut = i + 2;
    }
    return s.substr(cut);
}

}  // namespace vantor::CoreFoundation
