#include "app/settings-ui/CYImageLookup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/ZStringUTF8.h"

namespace {

struct Case {
  const char* name;
  bool isPad;
  double scale;
  std::set<std::string> files;
  const char* loaded;
};

class ImageLookup : public testing::TestWithParam<Case> {};

TEST_P(ImageLookup, PicksTheDeviceFile) {
  const Case& c = GetParam();
  std::set<std::string> asked;
  auto hasFile = [&](const ZString* file) {
    asked.insert(zUTF8(file));
    return c.files.count(zUTF8(file)) > 0;
  };
  ZSmartPtr<ZString> loaded = cyImageNameToLoad(zString(c.name).get(), {c.isPad, c.scale}, hasFile);
  EXPECT_EQ(zUTF8(loaded.get()), c.loaded);
  // Only an iPad with a screen above 1.5x ever looks for "_ipad" files.
  if (!c.isPad || c.scale <= 1.5) {
    EXPECT_EQ(asked.count("logo_ipad@2x.png"), 0u);
  }
  if (!c.isPad) {
    EXPECT_TRUE(asked.empty());
  }
}

const std::set<std::string> kAll = {"logo_ipad@2x.png", "logo@ipad.png", "logo@2x.png", "logo.png"};

INSTANTIATE_TEST_SUITE_P(
    IdiomScaleFiles, ImageLookup,
    testing::Values(Case{"logo.png", false, 1, kAll, "logo.png"}, Case{"logo.png", false, 2, kAll, "logo.png"},
                    Case{"logo.png", false, 3, kAll, "logo.png"}, Case{"logo.png", true, 2, kAll, "logo_ipad.png"},
                    Case{"logo.png", true, 1.5, kAll, "logo@ipad.png"},
                    Case{"logo.png", true, 1, kAll, "logo@ipad.png"},
                    Case{"logo.png", true, 2, {"logo@ipad.png", "logo@2x.png"}, "logo@ipad.png"},
                    Case{"logo.png", true, 1, {"logo_ipad@2x.png", "logo@2x.png"}, "logo@2x.png"},
                    Case{"logo.png", true, 2, {"logo@2x.png"}, "logo@2x.png"},
                    Case{"logo.png", true, 2, {}, "logo.png"}, Case{"logo.png", true, 1, {"logo.png"}, "logo.png"},
                    Case{"logo@2x.png", true, 2, kAll, "logo@2x.png"}));

}  // namespace
