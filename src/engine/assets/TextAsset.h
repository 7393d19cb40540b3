#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace vantor::engine {

// Raw bytes or text loaded from a bundle or the resources folder.
class TextAsset : public Object {
    VANTOR_OBJECT(TextAsset, Object)
public:
    TextAsset() = default;
    TextAsset(std::string name, std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) { set_name(std::move(name)); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace vantor::engine
