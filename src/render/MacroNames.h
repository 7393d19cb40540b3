#pragma once
#include <cstdint>
#include <string>

namespace vantor::render {

// The material and global keyword names the system switches.
struct MacroNames {
    static inline const std::string DISSOLVE_ON = "DISSOLVE_ON";
    static inline const std::string HIDE_ON = "HIDE_ON";
    static inline const std::string HIGHLIGHTEDGE_ON = "HIGHLIGHT_EDGE_ON";  // the field name lacks the underscore
    static inline const std::string ALPHA_ON = "ALPHA_ON";
    static inline const std::string GAMEINSTANCING_ON = "GAMEINSTANCING_ON";
    static inline const std::string INSTANCING_ANIMATION_ON = "INSTANCING_ANIMATION_ON";
    static inline const std::string INSTANCING_ANIMATION_DUALQUAT = "INSTANCING_ANIMATION_DUALQUAT";
    static inline const std::string BLUR_OFF = "BLUR_OFF";
};

// One bit per keyword; an instanced object's code is the OR of its switched-on keywords' bits.
struct MacroCodes {
    static constexpr int32_t DISSOLVE_ON = 1;
    static constexpr int32_t HIDE_ON = 2;
    static constexpr int32_t HIGHLIGHTEDGE_ON = 4;
};

}  // namespace vantor::render
