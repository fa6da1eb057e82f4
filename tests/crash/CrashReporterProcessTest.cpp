// The crash reporter in a program that really crashes: each run starts the
// loopback receiver (tests/crashsink), runs tests/crash/child in a process
// group of its own with private temporary, data and configuration folders,
// and reads what the receiver got. A watchdog kills the group after 10 s and
// fails the run, so a crash path that hangs cannot pass.
//
// AddressSanitizer and ThreadSanitizer would take SIGSEGV, SIGBUS, SIGFPE and
// SIGILL for their own reports before the program's handlers, so the child
// runs with those signals left to the program (handle_segv=0 and the like in
// ASAN_OPTIONS and TSAN_OPTIONS).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr auto kWatchdog = std::chrono::seconds(10);
// The sanitizers' options that leave the fault signals to the program.
constexpr char kSignalsToTheProgram[] = ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isEmptyFolder(const fs::path& path) { return !fs::exists(path) || fs::is_empty(path); }

struct ChildRun {
  bool finished = false;
  int status = 0;
  std::string output;
  std::vector<json> posts;
  bool tmpEmpty = false;
  bool dataEmpty = false;
  bool familyGone = false;
};

class CrashReporterProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/calyra-crash-XXXXXX";
    m_root = mkdtemp(pattern);
    const fs::path ready = m_root / "ready.json";
    m_sinkPid = spawnPeer({CALYRA_PYTHON, CALYRA_CRASHSINK, "--ready", ready.string(), "--log", log().string()},
                          (m_root / "sink.out").string());
    ASSERT_GT(m_sinkPid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(ready)) << readFile(m_root / "sink.out");
    const json facts = json::parse(readFile(ready));
    m_port = facts["port"].get<int>();
    m_ca = facts["ca"].get<std::string>();
  }
  void TearDown() override {
    stopChildProcess(&m_sinkPid);
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  fs::path log() const { return m_root / "posts.jsonl"; }
  std::string endpoint() const { return "127.0.0.1:" + std::to_string(m_port) + "/epic-fail"; }

  // trustSink: whether the program trusts the receiver's test CA.
  ChildRun run(const std::string& mode, bool trustSink = true) {
    const fs::path folder = m_root / (mode + (trustSink ? "" : "-untrusted"));
    for (const char* name : {"tmp", "data", "config"}) fs::create_directories(folder / name);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string line = *entry;
      const auto replaced = {"TMPDIR=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "ASAN_OPTIONS=", "TSAN_OPTIONS="};
      if (std::none_of(replaced.begin(), replaced.end(), [&](const char* name) { return line.rfind(name, 0) == 0; })) {
        environment.push_back(line);
      }
    }
    for (const char* sanitizer : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* options = std::getenv(sanitizer);
      environment.push_back(std::string(sanitizer) + "=" + (options ? options : "") + kSignalsToTheProgram);
    }
    environment.push_back("TMPDIR=" + (folder / "tmp").string());
    environment.push_back("XDG_DATA_HOME=" + (folder / "data").string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    if (trustSink) environment.push_back("CALYRA_CRASHSINK_CA=" + m_ca);

    std::vector<char*> arguments{const_cast<char*>(CALYRA_CRASH_CHILD), const_cast<char*>(mode.c_str()), nullptr};
    const std::string endpointText = endpoint();
    arguments.insert(arguments.end() - 1, const_cast<char*>(endpointText.c_str()));
    std::vector<char*> variables;
    for (std::string& line : environment) variables.push_back(line.data());
    variables.push_back(nullptr);

    const fs::path output = folder / "child.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, arguments[0], &actions, &attributes, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ChildRun result;
    if (spawned != 0) return result;

    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &result.status, WNOHANG) == pid) {
        result.finished = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!result.finished) {
      kill(-pid, SIGKILL);
      waitpid(pid, &result.status, 0);
    }
    // The uploader ends with the program, having posted or not.
    while (std::chrono::steady_clock::now() < deadline && kill(-pid, 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.familyGone = kill(-pid, 0) != 0;
    if (!result.familyGone) kill(-pid, SIGKILL);

    result.output = readFile(output);
    std::istringstream lines(readFile(log()));
    for (std::string line; std::getline(lines, line);) result.posts.push_back(json::parse(line));
    fs::remove(log());
    result.tmpEmpty = isEmptyFolder(folder / "tmp");
    result.dataEmpty = isEmptyFolder(folder / "data");
    return result;
  }

  fs::path m_root;
  pid_t m_sinkPid = -1;
  int m_port = 0;
  std::string m_ca;
};

std::string header(const json& post, const std::string& name) {
  for (const json& pair : post["headers"]) {
    if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
  }
  return "(none)";
}

std::string field(const json& post, const std::string& name) {
  for (const json& entry : post["fields"]) {
    if (entry["name"] == name) return entry["value"].get<std::string>();
  }
  return "(none)";
}

// The value of a "Name:\t" line of the report.
std::string reportLine(const std::string& report, const std::string& name) {
  const size_t start = report.find(name + ":\t");
  if (start == std::string::npos) return "(none)";
  const size_t value = start + name.size() + 2;
  return report.substr(value, report.find('\n', value) - value);
}

uintptr_t printedTextAddress(const std::string& output) {
  const size_t at = output.find("text 0x");
  return at == std::string::npos ? 0 : std::stoull(output.substr(at + 5), nullptr, 16);
}

// Checks the one upload of a crash: request, form and report sections.
void expectOneReport(const ChildRun& run, const std::string& stackStart) {
  ASSERT_TRUE(run.finished) << "the watchdog ended the program\n" << run.output;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status << "\n" << run.output;
  EXPECT_NE(run.output.find("crashed!\n"), std::string::npos) << run.output;
  EXPECT_TRUE(run.familyGone);
  EXPECT_TRUE(run.tmpEmpty);
  EXPECT_TRUE(run.dataEmpty);
  ASSERT_EQ(run.posts.size(), 1u) << run.output;
  const json& post = run.posts[0];
  EXPECT_EQ(post["method"], "POST");
  EXPECT_EQ(post["path"], "/epic-fail");
  EXPECT_EQ(header(post, "User-Agent"), "ZCrashReporter");
  EXPECT_EQ(header(post, "Content-Type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
  EXPECT_EQ(header(post, "Content-Length"), std::to_string(post["body_length"].get<int>()));
  ASSERT_TRUE(post["form_error"].is_null()) << post["form_error"];
  std::vector<std::string> names;
  for (const json& entry : post["fields"]) {
    names.push_back(entry["name"]);
    EXPECT_EQ(entry["content_type"], "text/plain; charset=utf-8");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"report", "product", "email"}));
  EXPECT_EQ(field(post, "product"), "com.calyra.Calyra");

  const std::string report = field(post, "report");
  size_t previous = 0;
  for (const char* section : {"Identifier:\tcom.calyra.Calyra\n", "Version:\t", "Model:\t", "UUID:\t", "OS:\tiOS ",
                              "\n\nCrashed Thread:\n\n", "\n\nBinary Images:\n\n"}) {
    const size_t at = report.find(section, previous);
    ASSERT_NE(at, std::string::npos) << section << " missing or out of order in\n" << report;
    previous = at;
  }
  const std::string uuid = reportLine(report, "UUID");
  EXPECT_EQ(field(post, "email"), uuid);
  EXPECT_EQ(uuid.size(), 36u) << uuid;
  const size_t stack = report.find("\n\nCrashed Thread:\n\n") + 19;
  EXPECT_EQ(report.substr(stack, stackStart.size()), stackStart) << report;

  // The images, ascending, with the executable's line covering its code.
  std::istringstream images(report.substr(report.find("\n\nBinary Images:\n\n") + 18));
  const uintptr_t text = printedTextAddress(run.output);
  ASSERT_NE(text, 0u) << run.output;
  uintptr_t lastStart = 0;
  bool covered = false;
  for (std::string line; std::getline(images, line) && !line.empty();) {
    std::istringstream fields(line);
    std::string start, dash, end, path;
    ASSERT_TRUE(fields >> start >> dash >> end >> path) << line;
    const uintptr_t from = std::stoull(start, nullptr, 16);
    const uintptr_t to = std::stoull(end, nullptr, 16);
    EXPECT_GE(from, lastStart) << line;
    lastStart = from;
    if (path == fs::canonical(CALYRA_CRASH_CHILD).string()) covered = from <= text && text < to;
  }
  EXPECT_TRUE(covered) << "no image covers 0x" << std::hex << text << " in\n" << report;
}

TEST_F(CrashReporterProcess, EachCrashSendsOneReportWithItsSections) {
  struct Case {
    const char* mode;
    std::string stackStart;
  };
  for (const Case& c : {Case{"segv", "SIGNO 11 CODE 1 ERRNO 0 ADDR 0x8\n"}, Case{"abort", "SIGNO 6 CODE -6 "},
                        Case{"overflow", "SIGNO 11 CODE "}, Case{"exception", "exception std::runtime_error reason: "},
                        Case{"thread-exception", "exception std::logic_error reason: worker gave up\ncall stack:\n"}}) {
    SCOPED_TRACE(c.mode);
    expectOneReport(run(c.mode), c.stackStart);
  }
}

// The crashing thread holds the allocator's lock: a crash path that
// allocated would spin there until the watchdog.
TEST_F(CrashReporterProcess, AFaultInsideTheAllocatorStillReports) {
  expectOneReport(run("malloc"), "SIGNO 11 CODE 1 ERRNO 0 ADDR 0x8\n");
}

TEST_F(CrashReporterProcess, AnExceptionReasonArrivesWithoutItsSecrets) {
  const ChildRun result = run("exception");
  expectOneReport(result,
                  "exception std::runtime_error reason: could not load "
                  "https://<redacted>@example.com/api?<redacted>#<redacted> access_token=<redacted>\n"
                  "call stack:\n");
  ASSERT_EQ(result.posts.size(), 1u);
  const std::string report = field(result.posts[0], "report");
  EXPECT_EQ(report.find("XYZ"), std::string::npos);
  EXPECT_EQ(report.find("pw@"), std::string::npos);
}

// The report goes only to a server the system trusts: the receiver's
// certificate from an unknown CA gets nothing, and the crash still ends.
TEST_F(CrashReporterProcess, AServerThatIsNotTrustedGetsNoReport) {
  const ChildRun result = run("segv", false);
  ASSERT_TRUE(result.finished) << result.output;
  EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 255) << result.status;
  EXPECT_TRUE(result.posts.empty());
  EXPECT_NE(result.output.find("crashed!\n"), std::string::npos) << result.output;
  // The uploader tried, and the exchange failed.
  EXPECT_NE(result.output.find("error: -"), std::string::npos) << result.output;
  EXPECT_TRUE(result.familyGone);
}

// Stops that are no crash end the program as they always do, and nothing
// is sent; neither is anything after a normal end.
TEST_F(CrashReporterProcess, StopsAndNormalEndsSendNothing) {
  struct Case {
    const char* mode;
    bool signalled;
    int code;
  };
  for (const Case& c : {Case{"sigterm", true, SIGTERM}, Case{"sigpipe", false, 0}, Case{"idle", false, 0}}) {
    SCOPED_TRACE(c.mode);
    const ChildRun result = run(c.mode);
    ASSERT_TRUE(result.finished) << result.output;
    if (c.signalled) {
      EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == c.code) << result.status;
    } else {
      EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == c.code) << result.status;
    }
    EXPECT_TRUE(result.posts.empty());
    EXPECT_EQ(result.output.find("crashed!"), std::string::npos) << result.output;
    EXPECT_TRUE(result.familyGone);
    EXPECT_TRUE(result.tmpEmpty);
    EXPECT_TRUE(result.dataEmpty);
  }
}

TEST_F(CrashReporterProcess, SwitchedOffInstallsNothingAndACrashIsTheSystemsOwn) {
  const ChildRun result = run("off-segv");
  ASSERT_TRUE(result.finished) << result.output;
  EXPECT_NE(result.output.find("handlers: none"), std::string::npos) << result.output;
  EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGSEGV) << result.status;
  EXPECT_TRUE(result.posts.empty());
  EXPECT_TRUE(result.familyGone);
}

}  // namespace
