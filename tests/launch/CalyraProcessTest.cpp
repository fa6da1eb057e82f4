// The calyra program itself: it starts the application, says where its data
// lives and ends with status 0 on SIGTERM; without a data folder it ends
// with status 70 and says why.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/launch/LaunchTestSupport.h"

extern char** environ;

namespace launch_test {
namespace {

// calyra with HOME and XDG_DATA_HOME of the test's own, its output read
// through a pipe.
class CalyraProcess {
 public:
  CalyraProcess(const std::string& home, const std::string& dataHome) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<std::string> variables = {"HOME=" + home, "XDG_DATA_HOME=" + dataHome};
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_DATA_HOME=", 0) != 0) variables.push_back(text);
    }
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string program = CALYRA_PROGRAM;
    char* arguments[] = {program.data(), nullptr};
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_output = fds[0];
  }
  ~CalyraProcess() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) close(m_output);
  }

  bool started() const { return m_pid > 0; }
  // Reads its output until the text appears or the time is up.
  bool waitForOutput(const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (m_text.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd readable{m_output, POLLIN, 0};
      if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t count = read(m_output, buffer, sizeof buffer);
      if (count <= 0) return m_text.find(text) != std::string::npos;
      m_text.append(buffer, static_cast<size_t>(count));
    }
    return true;
  }
  // Its exit status, or -1 when it did not exit normally in time.
  int waitForExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      waitForOutput("\x01", 0.05);
    }
    return -1;
  }
  void terminate() { kill(m_pid, SIGTERM); }
  const std::string& output() const { return m_text; }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  bool m_exited = false;
  std::string m_text;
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
