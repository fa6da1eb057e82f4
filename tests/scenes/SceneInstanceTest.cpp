// Links reaching the running application on this machine: the user's own
// single-instance socket, which hears only the same user, and the desktop
// entry that makes calyra the handler of the application's schemes.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/launch/CYInstanceSocket.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "tests/launch/LaunchTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/UIDriver.h"

namespace scenes_test {
namespace {

namespace fs = std::filesystem;

class InstanceSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/calyra-runtime-XXXXXX";
    m_runtime = mkdtemp(pattern);
    m_path = (m_runtime / "com.calyra.Calyra" / "instance").string();
  }
  void TearDown() override {
    m_socket = nullptr;
    std::error_code ignored;
    fs::permissions(m_runtime, fs::perms::owner_all, ignored);
    fs::remove_all(m_runtime, ignored);
  }
  bool listen() {
    int32_t result = 0;
    m_socket = CYInstanceSocket::listen(
        m_path, [this](const ZURL* url) { m_received.push_back(zUTF8(url->absoluteString().get())); }, &result);
    return m_socket && result == kZResultOK;
  }
  // Sends from a thread of this process while the main loop runs here.
  bool sendAndServe(const std::string& link) {
    bool taken = false;
    std::atomic<bool> done = false;
    std::thread sender([&] {
      taken = CYInstanceSocket::send(m_path, link, 10);
      done = true;
    });
    m_driver.runUntil([&] { return done.load(); }, 0, 15);
    sender.join();
    return taken;
  }

  UIDriver m_driver;
  fs::path m_runtime;
  std::string m_path;
  ZSmartPtr<CYInstanceSocket> m_socket;
  std::vector<std::string> m_received;
};

TEST_F(InstanceSocketTest, TheUsersOwnProcessHandsItsLinkOver) {
  ASSERT_TRUE(listen());
  EXPECT_TRUE(sendAndServe("vnc://127.0.0.1:5901?type=vnc"));
  EXPECT_EQ(m_received, (std::vector<std::string>{"vnc://127.0.0.1:5901?type=vnc"}));
  struct stat folder {};
  ASSERT_EQ(stat(fs::path(m_path).parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(InstanceSocketTest, WhatIsNoLinkIsNotTaken) {
  ASSERT_TRUE(listen());
  for (const std::string& message : {std::string("not a link"), std::string("vnc://a\nb"), std::string("no-scheme"),
                                     std::string(CYInstanceSocket::kMaxMessage + 1, 'a')}) {
    EXPECT_FALSE(sendAndServe(message)) << message.substr(0, 40);
  }
  EXPECT_TRUE(m_received.empty());
  EXPECT_TRUE(sendAndServe("calyra://stored?byName=desk")) << "the listener still works";
}

TEST_F(InstanceSocketTest, ASecondListenerFindsTheFirstAndALeftOverSocketIsReplaced) {
  ASSERT_TRUE(listen());
  int32_t result = 0;
  EXPECT_FALSE(CYInstanceSocket::listen(m_path, nullptr, &result));
  EXPECT_EQ(result, CYInstanceSocket::kResultAnotherInstance);
  // A socket file whose process ended: nobody answers on it.
  m_socket->close();
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  EXPECT_TRUE(listen());
  EXPECT_TRUE(sendAndServe("vnc://127.0.0.1"));
}

TEST_F(InstanceSocketTest, AFolderThatIsNotTheUsersOwnIsRefused) {
  const fs::path folder = fs::path(m_path).parent_path();
  fs::create_directory_symlink("/tmp", folder);
  int32_t result = 0;
  EXPECT_FALSE(CYInstanceSocket::listen(m_path, nullptr, &result));
  EXPECT_EQ(result, kZResultNoPermission);
}

TEST_F(InstanceSocketTest, AnotherUsersProcessIsNotHeard) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(listen());
  // Only the peer check keeps the other user out once the file system lets
  // it through.
  chmod(m_runtime.c_str(), 0755);
  chmod(fs::path(m_path).parent_path().c_str(), 0755);
  chmod(m_path.c_str(), 0777);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(CYInstanceSocket::send(m_path, "vnc://attacker.example", 5) ? 1 : 0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  m_driver.runUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 0, 15);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's link was taken";
  EXPECT_TRUE(m_received.empty());
}

// --- Two application processes

TEST(CalyraInstances, ASecondProcessHandsItsLinkToTheFirstAndEnds) {
  launch_test::TestHome home;
  const fs::path runtime = home.root() / "runtime";
  fs::create_directories(runtime);
  const std::map<std::string, std::string> variables = {{"HOME", home.root().string()},
                                                        {"XDG_DATA_HOME", (home.root() / "data").string()},
                                                        {"XDG_RUNTIME_DIR", runtime.string()},
                                                        {"CALYRA_HOST", "headless"}};
  ProgramRun first(CALYRA_PROGRAM, {}, variables);
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.waitForOutput("data folder: ", 60)) << first.output();
  ASSERT_TRUE(first.waitForOutput("sceneDidBecomeActive", 30)) << first.output();

  ProgramRun second(CALYRA_PROGRAM, {"vnc://127.0.0.1:5999"}, variables);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.waitForExit(60), 0) << second.output();
  EXPECT_EQ(second.output().find("starting"), std::string::npos) << "the second one started: " << second.output();
  EXPECT_TRUE(first.waitForOutput("a link from another process of this user.", 30)) << first.output();
  EXPECT_TRUE(first.waitForOutput("sceneOpenURLs", 30)) << first.output();
  EXPECT_EQ(first.output().find("vnc://127.0.0.1:5999"), std::string::npos) << "links are not logged";
  first.terminate();
  EXPECT_EQ(first.waitForExit(60), 0) << first.output();
  EXPECT_FALSE(fs::exists(runtime / "com.calyra.Calyra" / "instance")) << "the socket goes with its process";
}

TEST(DesktopEntry, MakesCalyraTheHandlerOfTheApplicationsSchemes) {
  std::ifstream file(CALYRA_DESKTOP_ENTRY);
  std::stringstream contents;
  contents << file.rdbuf();
  const std::string text = contents.str();
  EXPECT_NE(text.find("\nExec=calyra %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  for (const char* scheme : {"calyra", "vnc", "rdp", "vela"})
    EXPECT_NE(text.find(std::string("x-scheme-handler/") + scheme + ";"), std::string::npos) << scheme;
}

}  // namespace
}  // namespace scenes_test
