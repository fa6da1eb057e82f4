#pragma once
// What the computer list's view tests share: its artwork as the images'
// resources, the sizes read back from those files, frame checks, the
// artwork shown, and pictures of a chosen size for thumbnails.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "foundation/ZResourceLoader.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIView.h"

namespace browser_views_test {

// The named images of the browser's artwork folder; no other file.
class BrowserArtwork final : public ZResourceLoader {
 public:
  ZSmartPtr<ZString> pathForResource(const ZString* name) override {
    const std::string file = name ? zUTF8(name) : std::string();
    if (file.empty() || file.find('/') != std::string::npos) return nullptr;
    const std::string path = std::string(CALYRA_BROWSER_RESOURCES) + "/" + file;
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? zString(path) : nullptr;
  }
};

class BrowserArtworkScope {
 public:
  BrowserArtworkScope() { UIImage::setResources(zNew<BrowserArtwork>().get()); }
  ~BrowserArtworkScope() { UIImage::setResources(nullptr); }
  BrowserArtworkScope(const BrowserArtworkScope&) = delete;
  BrowserArtworkScope& operator=(const BrowserArtworkScope&) = delete;
};

// The size of an artwork file as the screens load it; fails the test when
// the file is missing, so no frame check passes on two zero sizes.
inline ZSize artworkSize(const char* name) {
  ZSmartPtr<UIImage> image = UIImage::imageNamed(name);
  EXPECT_TRUE(image) << name << " is missing from the artwork";
  return image ? image->size() : ZSize{};
}

inline ZSmartPtr<UIImage> pictureOfSize(double width, double height) {
  return UIGraphicsImageRenderer({width, height}).filledImage(UIColor::redColor().get());
}

inline ::testing::AssertionResult hasFrame(const UIView* view, ZRect expected) {
  const ZRect frame = view->frame();
  if (frame.x == expected.x && frame.y == expected.y && frame.width == expected.width &&
      frame.height == expected.height)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "frame " << frame.x << "," << frame.y << " " << frame.width << "x"
                                       << frame.height << ", expected " << expected.x << "," << expected.y << " "
                                       << expected.width << "x" << expected.height;
}

// Whether the image shows exactly the artwork file of that name.
inline bool isArtwork(const UIImage* shown, const char* name) {
  ZSmartPtr<UIImage> file = UIImage::imageNamed(name);
  if (!shown || !file || shown->size().width != file->size().width || shown->size().height != file->size().height)
    return false;
  for (int64_t y = 0; y < file->size().height; ++y)
    for (int64_t x = 0; x < file->size().width; ++x)
      if (shown->pixelRGBA(x, y) != file->pixelRGBA(x, y)) return false;
  return true;
}

}  // namespace browser_views_test
