#pragma once
// Shared by the readers of the UI's atlas files (sprite atlases, emoji atlases): one object of a
// JSON file read key by key, each failure naming its line, and the headless atlas texture.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/JsonDocument.h"
#include "engine/render/Texture.h"

namespace vantor::engine::atlasfile {

using Json = JsonDocument::Json;

// The atlas's texture as the headless client knows it: a name and a size, no pixels.
class AtlasTexture final : public Texture {
public:
    AtlasTexture(std::string name, int w, int h) {
        set_name(std::move(name));
        width_ = w;
        height_ = h;
    }
};

inline constexpr size_t kMaxNameLength = 256;

// Reads the keys of one object of the file, each checked at its own line.
class Reader {
public:
    Reader(const std::string& file, const Json& obj) : file_(file), obj_(obj) {}

    [[noreturn]] void Fail(std::string_view key, const std::string& why) const {
        JsonDocument::Fail(file_, key.empty() ? Line() : JsonDocument::LineOfKey(obj_, key), why);
    }
    int Line() const { return std::max(JsonDocument::LineOf(obj_), 1); }
    void OnlyKeys(std::initializer_list<std::string_view> known) const {
        for (auto& [k, v] : obj_.items()) {
            if (JsonDocument::IsHidden(k)) continue;
            bool ok = false;
            for (std::string_view n : known) ok = ok || k == n;
            if (!ok) Fail(k, "unknown key '" + k + "'");
        }
    }
    const Json* Find(std::string_view key) const {
        auto it = obj_.find(key);
        return it == obj_.end() ? nullptr : &*it;
    }
    std::string Name(std::string_view key) const {
        const Json* v = Find(key);
        if (!v || !v->is_string()) Fail(key, std::string(key) + " must be a string");
        auto s = v->get<std::string>();
        if (s.empty() || s.size() > kMaxNameLength)
            Fail(key, std::string(key) + " must hold 1.." + std::to_string(kMaxNameLength) + " characters");
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f) Fail(key, std::string(key) + " may not hold a control character");
        return s;
    }
    // `count` finite numbers, each within [lo, hi].
    std::vector<double> Numbers(std::string_view key, size_t count, double lo, double hi, const char* shape) const {
        const Json* v = Find(key);
        if (!v || !v->is_array() || v->size() != count) Fail(key, std::string(key) + " must be " + shape);
        std::vector<double> out;
        for (const Json& e : *v) {
            if (!e.is_number()) Fail(key, std::string(key) + " must be " + shape);
            double d = e.get<double>();
            if (!std::isfinite(d) || d < lo || d > hi)
                Fail(key, std::string(key) + " holds " + e.dump() + ", outside " + Bounds(lo, hi));
            out.push_back(d);
        }
        return out;
    }
    double Number(std::string_view key, double lo, double hi) const {
        const Json* v = Find(key);
        if (!v || !v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < lo || v->get<double>() > hi)
            Fail(key, std::string(key) + " must be a number in " + Bounds(lo, hi));
        return v->get<double>();
    }

private:
    static std::string Bounds(double lo, double hi) {
        auto n = [](double d) {
            std::string s = std::to_string(d);
            s.erase(s.find_last_not_of('0') + 1);
            if (s.back() == '.') s.pop_back();
            return s;
        };
        return n(lo) + ".." + n(hi);
    }
    const std::string& file_;
    const Json& obj_;
};

}  // namespace vantor::engine::atlasfile
