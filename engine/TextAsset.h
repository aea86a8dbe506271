// A text asset: bytes loaded from a bundle, readable as UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

class TextAsset final : public Object {
    ENGINE_OBJECT(TextAsset, "Engine.TextAsset", Object)
public:
    TextAsset(std::string name, std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace engine
