// The system account the tests log on as (sshd, PAM logons of VNC
// servers): made once when missing, with a random password kept in a file
// that only root reads. Needs root.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/foundation/TemporaryFolder.h"

extern char** environ;

namespace test_user {

inline constexpr char kUserName[] = "calyrassh";
inline constexpr char kUserHome[] = "/var/lib/calyrassh";
inline constexpr char kPasswordFile[] = "/var/lib/calyrassh-password";
inline constexpr char kSetupLock[] = "/run/lock/calyrassh-setup.lock";

// Runs the program with the arguments; its exit status, -1 when it could not
// run. Output goes to the file when one is named, else nowhere.
inline int run(const std::vector<std::string>& command, const std::string& output = "/dev/null",
               const std::string& input = "/dev/null") {
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

struct TestUser {
  std::string name;
  std::string password;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The test user, made when missing; false with the reason when that cannot be.
inline bool ensureTestUser(TestUser* user, std::string* why) {
  if (geteuid() != 0) {
    *why = "sshd tests need root (to start sshd and make the test user)";
    return false;
  }
  if (access("/usr/sbin/sshd", X_OK) != 0) {
    *why = "/usr/sbin/sshd is missing (package openssh-server)";
    return false;
  }
  // Test programs run in parallel: one of them sets the user up at a time.
  const int lock = open(kSetupLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    *why = "cannot lock " + std::string(kSetupLock);
    if (lock >= 0) close(lock);
    return false;
  }
  bool ok = true;
  if (!getpwnam(kUserName) && run({"useradd", "--system", "--create-home", "--home-dir", kUserHome, "--shell",
                                   "/usr/sbin/nologin", kUserName}) != 0) {
    *why = "useradd failed";
    ok = false;
  }
  std::string password = trimmed(file_test::readFile(kPasswordFile));
  if (ok && password.empty()) {
    std::random_device random;
    const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (int i = 0; i < 24; ++i) password.push_back(alphabet[random() % (sizeof(alphabet) - 1)]);
    file_test::TemporaryFolder folder;
    const std::string request = folder.path("chpasswd");
    file_test::writeFile(request, std::string(kUserName) + ":" + password + "\n");
    if (run({"chpasswd"}, "/dev/null", request) != 0) {
      *why = "chpasswd failed";
      ok = false;
    } else {
      const int file = open(kPasswordFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (file >= 0) {
        ok = write(file, password.data(), password.size()) == static_cast<ssize_t>(password.size());
        close(file);
      }
    }
  }
  flock(lock, LOCK_UN);
  close(lock);
  if (!ok) return false;
  const passwd* entry = getpwnam(kUserName);
  if (!entry) {
    *why = "the test user is missing";
    return false;
  }
  user->name = kUserName;
  user->password = password;
  user->uid = entry->pw_uid;
  user->gid = entry->pw_gid;
  return true;
}

}  // namespace test_user
