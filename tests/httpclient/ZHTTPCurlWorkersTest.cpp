// The curl connection's workers: a cancelled exchange leaves libcurl
// promptly and delivers nothing, and a program that exits with cancelled
// exchanges still inside libcurl ends cleanly, with no worker left running
// into the state the exit frees.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "platform/CFNetwork/ZHTTPConnectionCurl.h"
#include "platform/CFNetwork/ZHTTPCurlWorkers.h"
#include "platform/Security/ZSSLSystemTrustOpenSSL.h"
#include "tests/httpclient/HTTPClientTestSupport.h"

extern char** environ;

using namespace http_test;

namespace {

constexpr char kChildCaseVariable[] = "CALYRA_CURL_EXIT_CASE";
constexpr char kChildTLSPortVariable[] = "CALYRA_CURL_EXIT_TLS_PORT";
constexpr char kChildMarker[] = "cancelled inside libcurl";
constexpr char kWorkerLeftMarker[] = "a worker is still inside libcurl at the end of the exit";

// Waits until the descriptor is readable; false after the bound.
bool waitReadable(int fd, int milliseconds = 30000) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, milliseconds) == 1;
}

template <class Condition>
bool waitFor(Condition condition) {
  for (int turn = 0; turn < 3000; ++turn) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The CA path a caller names for its trust, set while the program runs and
// freed by its exit, as a test or the application would keep it. Its guard,
// destroyed right after the path, tells a trust made on a worker that the
// path is gone.
std::atomic<bool> s_anchorPathGone{false};
std::atomic<bool> s_trustMadeOnWorker{false};
std::atomic<bool> s_trustReadOnWorker{false};
struct AnchorPathGuard {
  ~AnchorPathGuard() { s_anchorPathGone = true; }
};
struct AnchorPath {
  AnchorPathGuard guard;
  std::string path;
};
AnchorPath& anchorPath() {
  static AnchorPath anchor;
  return anchor;
}

// A system trust that takes the caller's CA path when it is made. Made on a
// worker while the program exits, it reads the path only once the exit has
// freed it, the moment a slow check would come to it.
class AnchorPathTrust final : public ZSSLSystemTrustOpenSSL {
 public:
  static constexpr char kClassName[] = "AnchorPathTrust";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<AnchorPathTrust, ZSSLSystemTrustOpenSSL>(this, name); }

  AnchorPathTrust() {
    if (std::this_thread::get_id() != s_mainThread) {
      s_trustMadeOnWorker = true;
      waitFor([] { return s_anchorPathGone.load(); });
    }
    m_anchorPath = anchorPath().path;
    if (s_trustMadeOnWorker) s_trustReadOnWorker = true;
  }

  static inline std::thread::id s_mainThread = std::this_thread::get_id();

 private:
  std::string m_anchorPath;
};

// What the exiting child checks in its last exit handler, when everything
// else the exit does is done: no connection of its worker is still open, so
// no worker is inside libcurl. A worker made to check a certificate is
// waited for, since its reading of what the exit freed is the fault shown.
int s_serverEnd = -1;
FullBacklog* s_unanswered = nullptr;

// Whether the client has closed its end: everything it sent is read and the
// end of the stream is there, without waiting.
bool clientClosed(int fd) {
  char buffer[4096];
  for (;;) {
    if (!waitReadable(fd, 0)) return false;
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) return count == 0;
  }
}

void checkNoWorkerLeft() {
  if (s_trustMadeOnWorker) waitFor([] { return s_trustReadOnWorker.load(); });
  const bool left = (s_serverEnd >= 0 && !clientClosed(s_serverEnd)) || (s_unanswered && s_unanswered->clientWaiting());
  if (left) {
    std::fprintf(stderr, "%s\n", kWorkerLeftMarker);
    std::fflush(stderr);
    _exit(3);
  }
}

// Installed before anything runs, so it comes after the exit handlers of the
// connections and of the libraries they set up.
const bool s_checkInstalled = std::getenv(kChildCaseVariable) && std::atexit(checkNoWorkerLeft) == 0;

struct ExitCase {
  const char* name;
  const char* scheme;
  // Whether the server completes the connect (and then never answers).
  bool accepts;
  // Whether the exchange goes to nginx's TLS port instead, with the trust
  // read from the caller's CA path.
  bool checksCertificate = false;
};

constexpr ExitCase kExitCases[] = {
    {"silent-http", "http", true},
    {"silent-tls-handshake", "https", true},
    {"never-accepted", "http", false},
    {"certificate-checked-during-exit", "https", true, true},
};

// Runs one exit case in this program's child and returns its status; its
// output goes to *output.
int runExitChild(const ExitCase& exitCase, int64_t tlsPort, std::string* output) {
  const std::string outputPath = std::filesystem::temp_directory_path() /
                                 ("calyra-curl-exit-" + std::to_string(getpid()) + "-" + exitCase.name + ".log");
  std::vector<std::string> variables = {std::string(kChildCaseVariable) + "=" + exitCase.name,
                                        std::string(kChildTLSPortVariable) + "=" + std::to_string(tlsPort)};
  std::vector<char*> environment;
  for (auto& variable : variables) environment.push_back(variable.data());
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  environment.push_back(nullptr);
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=CurlExitChild.CancelsAndExits";
  char* arguments[] = {program.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = -1;
  const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::ifstream in(outputPath);
  *output = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(outputPath);
  return ended ? status : -1;
}

}  // namespace

// Starts an exchange to a server that completes no connect, or one that
// never answers, and waits until its worker is inside libcurl.
void startUnanswered(const ExitCase& exitCase, ZHTTPConnection* connection) {
  if (!exitCase.accepts) {
    // Kept for the exit's check.
    s_unanswered = new FullBacklog();
    connection->setRequest(
        request(std::string(exitCase.scheme) + "://127.0.0.1:" + std::to_string(s_unanswered->port()) + "/silent")
            .get());
    connection->start();
    ASSERT_TRUE(waitFor([] { return s_unanswered->clientWaiting(); }));
    return;
  }
  int64_t port = 0;
  const int listener = listenOnLoopbackPort(&port);
  ASSERT_GE(listener, 0);
  connection->setRequest(
      request(std::string(exitCase.scheme) + "://127.0.0.1:" + std::to_string(port) + "/silent").get());
  connection->start();
  // The request, or the TLS client hello, has arrived: the worker waits
  // inside libcurl for an answer that never comes.
  ASSERT_TRUE(waitReadable(listener));
  s_serverEnd = accept(listener, nullptr, nullptr);
  ASSERT_GE(s_serverEnd, 0);
  ASSERT_TRUE(waitReadable(s_serverEnd));
}

// Starts an exchange with nginx over TLS, the server checked by the trust of
// the caller's CA path, and waits until it is done or a worker has begun to
// make that trust.
void startChecked(ZHTTPConnection* connection) {
  const char* port = std::getenv(kChildTLSPortVariable);
  ASSERT_TRUE(port);
  anchorPath().path = tls_test::TestCertificates::shared().ca.certificate;
  // Ahead of every other system trust.
  ZClassFactory::shared()->registerImplementation(
      AnchorPathTrust::kClassName, ZSSLSystemTrust::kClassName, +[]() -> ZObject* { return new AnchorPathTrust(); },
      -1);
  connection->setRequest(request("https://127.0.0.1:" + std::string(port) + "/hello.txt").get());
  EventLog log;
  log.listenTo(connection);
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done() || s_trustMadeOnWorker; }));
}

// The child's side: cancels its exchange and returns to exit at once.
TEST(CurlExitChild, CancelsAndExits) {
  const char* name = std::getenv(kChildCaseVariable);
  if (!name) GTEST_SKIP() << "run by CurlExit";
  const ExitCase* exitCase = nullptr;
  for (const ExitCase& candidate : kExitCases) {
    if (std::string(candidate.name) == name) exitCase = &candidate;
  }
  ASSERT_TRUE(exitCase);
  ZSmartPtr<ZHTTPConnection> connection(new ZHTTPConnectionCurl());
  if (exitCase->checksCertificate) {
    ASSERT_NO_FATAL_FAILURE(startChecked(connection.get()));
  } else {
    ASSERT_NO_FATAL_FAILURE(startUnanswered(*exitCase, connection.get()));
  }
  connection->cancel();
  std::printf("%s\n", kChildMarker);
  std::fflush(stdout);
}

// nginx answers the TLS case with the test CA's certificate for localhost.
class CurlExit : public ::testing::TestWithParam<ExitCase> {
 protected:
  static void SetUpTestSuite() { s_nginx = new Nginx(); }
  static void TearDownTestSuite() {
    delete s_nginx;
    s_nginx = nullptr;
  }
  static inline Nginx* s_nginx = nullptr;
};

// A program that exits right after cancelling exchanges still inside libcurl
// ends cleanly: under the sanitizers, with no report.
TEST_P(CurlExit, ProgramEndsCleanlyWithCancelledExchanges) {
  std::string output;
  ASSERT_TRUE(s_nginx->ready()) << s_nginx->errorLog();
  const int status = runExitChild(GetParam(), s_nginx->tlsPort(), &output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find(kChildMarker), std::string::npos) << output;
  EXPECT_EQ(output.find(kWorkerLeftMarker), std::string::npos) << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Servers, CurlExit, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Many exchanges cancelled at once, every one waiting inside libcurl on a
// silent server, leave no worker behind and deliver nothing.
TEST(CurlWorkers, CancelledExchangesLeavePromptlyAndDeliverNothing) {
  constexpr int kExchanges = 48;
  int64_t port = 0;
  const int listener = listenOnLoopbackPort(&port);
  ASSERT_GE(listener, 0);
  listen(listener, kExchanges * 2);
  std::vector<ZSmartPtr<ZHTTPConnection>> connections;
  std::vector<EventLog> logs(kExchanges);
  for (int index = 0; index < kExchanges; ++index) {
    ZSmartPtr<ZHTTPConnection> connection(new ZHTTPConnectionCurl());
    connection->setRequest(request("http://127.0.0.1:" + std::to_string(port) + "/silent").get());
    logs[index].listenTo(connection.get());
    connection->start();
    connections.push_back(connection);
  }
  // Every request arrived: each worker waits inside libcurl.
  std::vector<int> serverEnds;
  for (int index = 0; index < kExchanges; ++index) {
    ASSERT_TRUE(waitReadable(listener));
    serverEnds.push_back(accept(listener, nullptr, nullptr));
    ASSERT_TRUE(waitReadable(serverEnds.back()));
  }
  EXPECT_EQ(ZHTTPCurlWorkers::shared().liveCount(), static_cast<size_t>(kExchanges));
  for (auto& connection : connections) connection->cancel();
  // Well under the exchanges' own 60-second time-out.
  EXPECT_TRUE(ZHTTPCurlWorkers::shared().waitUntilIdle(std::chrono::seconds(10)));
  EXPECT_EQ(ZHTTPCurlWorkers::shared().liveCount(), 0u);
  // Whatever the workers posted before they left is queued by now.
  ZMainLoop::main()->runFor(0.2);
  for (const EventLog& log : logs) EXPECT_TRUE(log.events.empty());
  for (int fd : serverEnds) close(fd);
  close(listener);
}
