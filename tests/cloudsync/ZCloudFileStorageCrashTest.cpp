// A process killed outright while changes are pending loses none of them:
// this test program starts itself again as a child that writes and removes
// documents while its requests hang, kills it with SIGKILL, and lets a new
// store on the same folder finish the work.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cloudserver/StorageServerSupport.h"
#include "tests/cloudsync/CloudSyncTestSupport.h"

extern char** environ;

using namespace sync_test;

namespace {

constexpr char kChildRootVariable[] = "CALYRA_CLOUDSYNC_CHILD_ROOT";
constexpr char kChildURLVariable[] = "CALYRA_CLOUDSYNC_CHILD_URL";
constexpr int kDocuments = 5;

std::string documentName(int index) { return "doc-" + std::to_string(index) + ".txt"; }
std::string documentText(int index) { return std::string(static_cast<size_t>(1000 * (index + 1)), 'a' + index); }

// The child's part; skipped unless the test below started it.
TEST(CloudSyncChild, WritesAndWaitsToBeKilled) {
  const char* rootFolder = getenv(kChildRootVariable);
  const char* url = getenv(kChildURLVariable);
  if (!rootFolder || !url) GTEST_SKIP() << "run only as the child of the crash test";
  SessionDouble* session = SessionDouble::shared();
  ASSERT_NE(session, nullptr);
  session->reset();
  session->setBaseURL(url);
  session->logIn();
  ZSmartPtr<ZCloudFileStorage> store = ZCloudFileStorage::create(ZCloudFileStorage::kKindCloudService);
  ASSERT_EQ(store->setRootFolder(str(rootFolder).get()), 0);
  store->setSyncEnabled(true, nullptr);
  ZMainLoop* loop = ZMainLoop::main();
  for (int index = 0; index < kDocuments; ++index) {
    ASSERT_EQ(store->writeData(bytes(documentText(index)).get(), str(documentName(index)).get()), 0);
    loop->runFor(0.01);
  }
  ASSERT_EQ(store->removeItem(str("old.txt").get()), 0);
  loop->runFor(0.01);
  putFile(std::string(rootFolder) + ".ready", "ready");
  for (;;) loop->runFor(1.0);
}

class CrashTest : public CloudSyncTest {
 protected:
  // A loopback port that accepts connections and never answers.
  int openSilentListener(int64_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (fd >= 0) close(fd);
      return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
  }

  pid_t startChild(const std::string& rootFolder, const std::string& url) {
    std::vector<std::string> variables = {std::string(kChildRootVariable) + "=" + rootFolder,
                                          std::string(kChildURLVariable) + "=" + url};
    std::vector<char*> environment;
    for (auto& variable : variables) environment.push_back(variable.data());
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    environment.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CloudSyncChild.WritesAndWaitsToBeKilled";
    char* arguments[] = {program.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0) return -1;
    return pid;
  }

  cloud_test::StorageServer m_server;
};

TEST_F(CrashTest, KillingTheProcessWithPendingChangesLosesNothing) {
  ASSERT_TRUE(m_server.ready());
  ASSERT_TRUE(m_server.putFile("/old.txt", "old"));
  putFile(root("root/old.txt"), "old");

  int64_t silentPort = 0;
  const int silent = openSilentListener(&silentPort);
  ASSERT_GE(silent, 0);
  const pid_t child = startChild(root(), "http://127.0.0.1:" + std::to_string(silentPort) + "/cloud");
  ASSERT_GT(child, 0);
  bool ready = false;
  for (int wait = 0; wait < 1200 && !ready; ++wait) {
    ready = std::filesystem::exists(root() + ".ready");
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(silent);
  ASSERT_TRUE(ready) << "the child never finished writing";
  EXPECT_TRUE(WIFSIGNALED(status));

  // The application starts again on the same folder, this time with the
  // server within reach.
  SessionDouble::shared()->setBaseURL(m_server.cloudBaseURL());
  SessionDouble::shared()->logIn();
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(ZCloudFileStorage::kKindCloudService);
  EXPECT_EQ(store->localState()->modified()->count(), static_cast<uint64_t>(kDocuments));
  EXPECT_EQ(names(store->localState()->deleted()), std::vector<std::string>{"old.txt"});
  store->setSyncEnabled(true, nullptr);
  ASSERT_TRUE(waitFor([&] {
    if (m_server.fileContents("/old.txt")) return false;
    for (int index = 0; index < kDocuments; ++index) {
      if (m_server.fileContents("/" + documentName(index)) != documentText(index)) return false;
    }
    return store->syncStatus() == ZCloudFileStorage::kSyncStatusUpToDate &&
           store->localState()->modified()->count() == 0 && store->localState()->deleted()->count() == 0;
  }));
  EXPECT_FALSE(std::filesystem::exists(root("root/old.txt")));
}

}  // namespace
