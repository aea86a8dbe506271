// A texture asset. The headless engine draws nothing, so a texture is its image bytes, kept as
// they were packed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Texture2D final : public Object {
    ENGINE_OBJECT(Texture2D, "Engine.Texture2D", Object)
public:
    Texture2D(std::string name, std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace engine
