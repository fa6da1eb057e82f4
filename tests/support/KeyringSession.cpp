#include "tests/support/KeyringSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace keyring_test {

namespace {

// Only the bus's own names; nothing is activated on demand.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The login keyring's password; the test's alone, in a home that goes with it.
constexpr char kKeyringPassword[] = "keyring-session-password";

// Starts the program with its input from the descriptor (or /dev/null) and
// its output appended to the log; it is ended with this process, however
// this process ends, so a crashed test leaves no daemon behind.
pid_t spawnTiedChild(const std::vector<std::string>& command, int input, const std::string& logPath) {
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  dup2(input >= 0 ? input : nothing, 0);
  if (log >= 0) {
    dup2(log, 1);
    dup2(log, 2);
  }
  execv(arguments[0], arguments.data());
  _exit(127);
}

}  // namespace

KeyringSession::~KeyringSession() {
  stopKeyring();
  stopChildProcess(&m_bus);
  if (!m_home.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_home, ignored);
  }
}

std::string KeyringSession::start() {
  for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "dbus-send"}) {
    if (findProgram(program).empty()) return std::string(program) + " is not installed";
  }
  char home[] = "/tmp/keyring-session-XXXXXX";
  if (!mkdtemp(home)) return "no temporary home";
  m_home = home;
  const std::string runtime = m_home + "/run";
  if (mkdir(runtime.c_str(), 0700) != 0 || mkdir((m_home + "/data").c_str(), 0700) != 0) return "no runtime folder";
  setenv("HOME", m_home.c_str(), 1);
  setenv("XDG_DATA_HOME", (m_home + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  if (std::string why = startBus(); !why.empty()) return why;
  return startKeyring();
}

std::string KeyringSession::startBus() {
  const std::string socket = m_home + "/run/bus";
  std::string config = kBusConfig;
  config.replace(config.find("@SOCKET@"), 8, socket);
  const std::string configPath = m_home + "/bus.conf";
  std::ofstream(configPath) << config;
  m_bus = spawnTiedChild({findProgram("dbus-daemon"), "--nofork", "--nopidfile", "--config-file=" + configPath}, -1,
                         m_home + "/bus.log");
  if (m_bus <= 0) return "dbus-daemon did not start";
  m_busAddress = "unix:path=" + socket;
  setenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.c_str(), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  struct stat status;
  while (stat(socket.c_str(), &status) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return "dbus-daemon made no socket";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

std::string KeyringSession::startKeyring() {
  int input[2];
  if (pipe(input) != 0) return "no pipe";
  fcntl(input[1], F_SETFD, FD_CLOEXEC);
  m_keyring = spawnTiedChild({findProgram("gnome-keyring-daemon"), "--foreground", "--unlock", "--components=secrets"},
                             input[0], m_home + "/keyring.log");
  close(input[0]);
  // The daemon reads the password up to the end of its input.
  const bool sent = write(input[1], kKeyringPassword, sizeof kKeyringPassword - 1) ==
                    static_cast<ssize_t>(sizeof kKeyringPassword - 1);
  close(input[1]);
  if (m_keyring <= 0 || !sent) return "gnome-keyring-daemon did not start";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!secretsAnswer()) {
    if (std::chrono::steady_clock::now() > deadline) return "gnome-keyring-daemon never answered on the bus";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

namespace {

// What dbus-send printed for the call on the session bus.
std::string busCall(const std::string& destination, const std::string& arguments) {
  std::string reply;
  const std::string command =
      "'" + findProgram("dbus-send") + "' --session --print-reply --dest=" + destination + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return reply;
  char buffer[256];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) reply.append(buffer, got);
  pclose(pipe);
  return reply;
}

}  // namespace

bool KeyringSession::secretsAnswer() const {
  return busCall("org.freedesktop.DBus",
                 "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets")
             .find("boolean true") != std::string::npos;
}

bool KeyringSession::lockKeyring() const {
  return busCall("org.freedesktop.secrets",
                 "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                 "array:objpath:/org/freedesktop/secrets/collection/login")
             .find("/org/freedesktop/secrets/collection/login") != std::string::npos;
}

void KeyringSession::stopKeyring() { stopChildProcess(&m_keyring); }

std::string KeyringSession::restartKeyring() {
  stopKeyring();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (secretsAnswer()) {
    if (std::chrono::steady_clock::now() > deadline) return "the stopped keyring still answers";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return startKeyring();
}

}  // namespace keyring_test
