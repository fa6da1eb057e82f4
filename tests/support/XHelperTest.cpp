// xhelper on a real X server (Xvfb under x11vnc): what it draws is what the
// server's own XGetImage reads back, its cursor, pointer, clipboard and scroll
// commands do what they say, and a workload answers frame by frame.

#include "tests/support/XHelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/X11vncPeer.h"
#include "tests/xhelper/XHelperPictures.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class XHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!X11vncPeer::available()) GTEST_SKIP() << "x11vnc or Xvfb is not installed";
    X11vncOptions options;
    options.width = kWidth;
    options.height = kHeight;
    ASSERT_TRUE(m_peer.start(options)) << m_peer.output();
  }
  const std::string display() const { return m_peer.displayName(); }

  X11vncPeer m_peer;
};

// The snapshot's pixel at (x, y) as 0x00RRGGBB.
uint32_t pixelAt(const std::vector<uint8_t>& bgrx, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
  return bgrx[at] | (bgrx[at + 1] << 8) | (bgrx[at + 2] << 16);
}

TEST_F(XHelperTest, PatternIsWhatTheServerShowsAndDependsOnTheSeed) {
  ASSERT_EQ(xhelper_test::run(display(), {"pattern", "1"}).status, 0);
  const std::vector<uint8_t> shown = xhelper_test::snap(display());
  ASSERT_EQ(shown.size(), static_cast<size_t>(kWidth) * kHeight * 4);
  const xhelper::Picture expected = xhelper::testPattern(kWidth, kHeight, 1);
  size_t exact = 0, differing = 0;
  std::set<uint32_t> colors;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t pixel = pixelAt(shown, x, y);
      if (pixel != expected.pixels[static_cast<size_t>(y) * kWidth + x]) ++differing;
      if (xhelper::isRoundTripExact(pixel)) ++exact;
      colors.insert(pixel);
      // The fourth byte of every pixel is zero.
      ASSERT_EQ(shown[(static_cast<size_t>(y) * kWidth + x) * 4 + 3], 0);
    }
  }
  EXPECT_EQ(differing, 0u);
  // Most of the screen survives a narrower pixel format; the 256-colour block
  // and the ramps add many more colours.
  EXPECT_GT(exact, static_cast<size_t>(kWidth) * kHeight / 2);
  EXPECT_GE(colors.size(), 256u + 27u);
  ASSERT_EQ(xhelper_test::run(display(), {"pattern", "2"}).status, 0);
  EXPECT_NE(xhelper_test::snap(display()), shown);
}

TEST_F(XHelperTest, SnapWritesAFile) {
  ASSERT_EQ(xhelper_test::run(display(), {"pattern", "3"}).status, 0);
  const std::string path = ::testing::TempDir() + "xhelper-snap.bgrx";
  ASSERT_EQ(xhelper_test::run(display(), {"snap", path}).status, 0);
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(file);
  std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 4 + 1);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::remove(path.c_str());
  bytes.resize(got);
  EXPECT_EQ(bytes, xhelper_test::snap(display()));
}

TEST_F(XHelperTest, BlankCursorAndWarp) {
  ASSERT_EQ(xhelper_test::run(display(), {"blankcursor"}).status, 0);
  ASSERT_EQ(xhelper_test::run(display(), {"warp", "100", "200"}).status, 0);
  const xhelper_test::Outcome cursor = xhelper_test::run(display(), {"cursor"});
  ASSERT_EQ(cursor.status, 0) << cursor.errors;
  EXPECT_NE(cursor.output.find("\"x\":100,\"y\":200"), std::string::npos) << cursor.output;
  // Every pixel of the cursor image is transparent.
  const size_t start = cursor.output.find("\"argb\":\"");
  ASSERT_NE(start, std::string::npos);
  const std::string argb = cursor.output.substr(start + 8, cursor.output.find('"', start + 8) - start - 8);
  ASSERT_FALSE(argb.empty());
  EXPECT_EQ(argb.find_first_not_of('0'), std::string::npos) << argb;
}

TEST_F(XHelperTest, CopyAreaScrollsUpByTheRows) {
  ASSERT_EQ(xhelper_test::run(display(), {"pattern", "4"}).status, 0);
  const std::vector<uint8_t> before = xhelper_test::snap(display());
  ASSERT_EQ(xhelper_test::run(display(), {"copyarea", "37"}).status, 0);
  const std::vector<uint8_t> after = xhelper_test::snap(display());
  ASSERT_EQ(after.size(), before.size());
  const size_t row = kWidth * 4;
  EXPECT_EQ(std::memcmp(after.data(), before.data() + 37 * row, (kHeight - 37) * row), 0);
  EXPECT_NE(std::memcmp(after.data() + (kHeight - 37) * row, before.data() + (kHeight - 37) * row, 37 * row), 0);
}

TEST_F(XHelperTest, CopyAreaInsideARegionOnly) {
  ASSERT_EQ(xhelper_test::run(display(), {"pattern", "5"}).status, 0);
  const std::vector<uint8_t> before = xhelper_test::snap(display());
  ASSERT_EQ(xhelper_test::run(display(), {"copyarea", "10", "20", "30", "100", "80"}).status, 0);
  const std::vector<uint8_t> after = xhelper_test::snap(display());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 20 && x < 120 && y >= 30 && y < 110;
      if (!inside) {
        ASSERT_EQ(pixelAt(after, x, y), pixelAt(before, x, y)) << x << "," << y;
      } else if (y < 100) {
        ASSERT_EQ(pixelAt(after, x, y), pixelAt(before, x, y + 10)) << x << "," << y;
      }
    }
  }
}

TEST_F(XHelperTest, BadArgumentsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"copyarea", "0"}, 1},
      {{"copyarea", std::to_string(kHeight)}, 1},
      {{"copyarea", "4", "300", "0", "100", "100"}, 1},
      {{"workload", "nonesuch", "1"}, 1},
      {{"pattern", "x"}, 2},
      {{"warp", "1"}, 2},
      {{"nonesuch"}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xhelper_test::run(display(), c.args).status, c.status) << c.args[0];
  }
  EXPECT_EQ(xhelper_test::run(":9999", {"bell"}).status, 1);
}

TEST_F(XHelperTest, SelectionSetThenGetInUtf8) {
  const std::string text = "Grüße, ✓ 42";
  xhelper_test::Process owner;
  ASSERT_TRUE(owner.start(display(), {"selection", "set", text}));
  std::string line;
  ASSERT_TRUE(owner.readLine(&line));
  EXPECT_EQ(line, "ready");
  const xhelper_test::Outcome got = xhelper_test::run(display(), {"selection", "get"});
  EXPECT_EQ(got.status, 0) << got.errors;
  EXPECT_EQ(got.output, text);
  owner.stop();
  // Without an owner there is nothing to read.
  EXPECT_EQ(xhelper_test::run(display(), {"selection", "get"}).status, 1);
}

TEST_F(XHelperTest, WorkloadsAnswerEachFrameOnceDrawn) {
  for (const char* name : {"desktop", "scroll", "photo", "video", "tiles"}) {
    xhelper_test::Process workload;
    ASSERT_TRUE(workload.start(display(), {"workload", name, "7"}));
    std::string line;
    ASSERT_TRUE(workload.readLine(&line, 30)) << name;
    EXPECT_EQ(line, "0");
    std::vector<uint8_t> previous = xhelper_test::snap(display());
    for (int frame = 1; frame <= 2; ++frame) {
      ASSERT_TRUE(workload.writeLine("next"));
      ASSERT_TRUE(workload.readLine(&line, 30)) << name;
      EXPECT_EQ(line, std::to_string(frame));
      const std::vector<uint8_t> shown = xhelper_test::snap(display());
      EXPECT_NE(shown, previous) << name << " frame " << frame;
      previous = shown;
    }
    workload.closeInput();
    EXPECT_FALSE(workload.readLine(&line, 10));
  }
}

}  // namespace
