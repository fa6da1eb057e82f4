#pragma once
// The application's resources read straight from a source folder, for the
// named images the screens load.

#include <sys/stat.h>

#include <string>

#include "foundation/ZResourceLoader.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIImage.h"

namespace settings_ui_test {

class FolderResources final : public ZResourceLoader {
 public:
  static ZSmartPtr<FolderResources> create(std::string folder) {
    return ZSmartPtr<FolderResources>(new FolderResources(std::move(folder)));
  }
  ZSmartPtr<ZString> pathForResource(const ZString* name) override {
    const std::string file = zUTF8(name);
    if (file.empty() || file.find('/') != std::string::npos) return nullptr;
    const std::string path = m_folder + "/" + file;
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? zString(path) : nullptr;
  }

 private:
  explicit FolderResources(std::string folder) : m_folder(std::move(folder)) {}
  std::string m_folder;
};

// The settings editor's artwork as the images' resources while it lives.
class ArtworkScope {
 public:
  ArtworkScope() { UIImage::setResources(FolderResources::create(CALYRA_SETTINGS_UI_RESOURCES).get()); }
  ~ArtworkScope() { UIImage::setResources(nullptr); }
  ArtworkScope(const ArtworkScope&) = delete;
  ArtworkScope& operator=(const ArtworkScope&) = delete;
};

}  // namespace settings_ui_test
