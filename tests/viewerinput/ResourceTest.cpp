// The view's pictures: found by the scale's and the idiom's names first,
// decoded, and null when missing or unreadable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/ZSystemDirectoriesXDG.h"
#include "graphics2d/ZBitmap.h"
#include "tests/viewerinput/ViewerInputSupport.h"

namespace viewer_input {
namespace {

class ResourceTest : public ViewerInputTest {
 protected:
  void SetUp() override {
    ViewerInputTest::SetUp();
    m_root = std::filesystem::temp_directory_path() / ("calyra-viewer-resources-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_root / "Resources");
    ZSystemDirectoriesXDG::setRootDirectory(ZString::createWithUTF8String(m_root.c_str()).get());
    const std::filesystem::path png =
        std::filesystem::path(CALYRA_VIEWER_REPLAY_DIR) / "../../../app/settings-ui/Resources/checkmark.png";
    for (const char* name : {"scroll.png", "spinner@2x.png", "viewer_border@ipad.png", "viewer_border.png"})
      std::filesystem::copy_file(png, m_root / "Resources" / name);
    std::ofstream(m_root / "Resources" / "info_panel_bg.png") << "not a picture";
  }
  void TearDown() override {
    ViewerInputTest::TearDown();
    ZSystemDirectoriesXDG::setRootDirectory(nullptr);
    std::filesystem::remove_all(m_root);
  }
  std::string found(const char* name) {
    ZSmartPtr<ZString> path = m_view->pathToResourceForName(name);
    return path ? std::filesystem::path(path->utf8String()).filename().string() : "none";
  }

  std::filesystem::path m_root;
};

TEST_F(ResourceTest, ThePadAndTheScaleNamesComeFirstThenThePlainName) {
  makeView();
  m_view->setContentScaleFactor(1);
  EXPECT_EQ(found("viewer_border.png"), "viewer_border@ipad.png");
  EXPECT_EQ(found("scroll.png"), "scroll.png");
  EXPECT_EQ(found("spinner.png"), "none") << "a scale of 1 does not take the 2x picture";
  m_view->setContentScaleFactor(2);
  EXPECT_EQ(found("spinner.png"), "spinner@2x.png");
  EXPECT_EQ(found("viewer_border.png"), "viewer_border.png") << "the pad's picture is for a scale below 2";
  UIHostSettings::setCurrent(UIHostSettings::phone());
  m_view->setContentScaleFactor(1);
  EXPECT_EQ(found("viewer_border.png"), "viewer_border.png");
  UIHostSettings::setCurrent(UIHostSettings::pad());
}

TEST_F(ResourceTest, APictureDecodesAndAMissingOrUnreadableOneIsNull) {
  makeView();
  m_view->setContentScaleFactor(1);
  ZSmartPtr<ZBitmap> bitmap = m_view->loadImageWithName("scroll.png");
  ASSERT_TRUE(bitmap);
  EXPECT_GT(bitmap->size().width, 0);
  EXPECT_FALSE(m_view->loadImageWithName("info_panel_bg.png"));
  EXPECT_FALSE(m_view->loadImageWithName("left2_click_frame_1.png"));
  EXPECT_FALSE(m_view->loadImageWithName("../outside.png"));
}

}  // namespace
}  // namespace viewer_input
