#include "resources/AssetBundlePathResolver.h"

#include <algorithm>

namespace Tolvik {

std::string AssetBundlePathResolver::GetEditorModePath(const std::string& abName) const {
    std::string path = abName;
    std::replace(path.begin(), path.end(), '.', '/');
    size_t last = path.rfind('/');
    if (last == std::string::npos) return path;
    return path.substr(0, last) + "." + path.substr(last + 1);
}

} // namespace Tolvik
