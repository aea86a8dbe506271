#include "engine/Texture2D.h"

namespace engine {

Texture2D::Texture2D(std::string name, std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    SetName(std::move(name));
}

} // namespace engine
