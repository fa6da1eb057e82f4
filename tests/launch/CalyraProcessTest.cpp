// The calyra program itself: it starts the application, says where its data
// lives and ends with status 0 on SIGTERM; without a data folder it ends
// with status 70 and says why.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/launch/LaunchTestSupport.h"
#include "tests/support/ProgramRun.h"

namespace launch_test {
namespace {

// calyra with HOME and XDG_DATA_HOME of the test's own and the headless
// host, its output read through a pipe.
class CalyraProcess : public ProgramRun {
 public:
  CalyraProcess(const std::string& home, const std::string& dataHome)
      : ProgramRun(CALYRA_PROGRAM, {}, {{"HOME", home}, {"XDG_DATA_HOME", dataHome}, {"CALYRA_HOST", "headless"}}) {}
};

TEST(CalyraProcess, StartsSaysWhereItsDataLivesAndEndsCleanlyOnSIGTERM) {
  TestHome home;
  CalyraProcess calyra(home.root().string(), (home.root() / "data").string());
  ASSERT_TRUE(calyra.started());
  ASSERT_TRUE(calyra.waitForOutput("data folder: " + home.dataFolder().string(), 60)) << calyra.output();
  calyra.terminate();
  EXPECT_EQ(calyra.waitForExit(60), 0) << calyra.output();
  EXPECT_TRUE(std::filesystem::is_directory(home.dataFolder() / "Documents"));
}

TEST(CalyraProcess, WithoutADataFolderItEndsWithStatus70AndTheCause) {
  TestHome home;
  writeFile(home.root() / "blocked", "a file where the data folder's parent should be");
  CalyraProcess calyra(home.root().string(), (home.root() / "blocked").string());
  ASSERT_TRUE(calyra.started());
  EXPECT_EQ(calyra.waitForExit(60), 70) << calyra.output();
  calyra.waitForOutput("cannot be made", 5);
  EXPECT_NE(calyra.output().find("the data folder for com.calyra.Calyra cannot be made"), std::string::npos)
      << calyra.output();
}

}  // namespace
}  // namespace launch_test
