#pragma once

#include <QString>
#include <string>

namespace corvane {

// The data folder's assets, set once by the entry from the engine host. "assets/images/x.png"
// resolves to <assets folder>/images/x.png. Loop thread only.
void setAssetsFolder(std::string folder);
QString assetPath(const std::string& key);

}  // namespace corvane
