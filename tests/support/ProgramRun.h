#pragma once
// A program the test runs as a process of its own: its arguments, the
// test's environment with some variables replaced, and its standard output
// and error read through one pipe. Killed when the object goes, unless it
// has ended.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

extern char** environ;

class ProgramRun {
 public:
  ProgramRun(const std::string& program, const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& variables) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (!variables.contains(name)) environment.push_back(text);
    }
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, pointers(argv).data(), pointers(environment).data()) !=
        0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_output = fds[0];
  }
  ~ProgramRun() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) close(m_output);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return m_pid > 0; }
  // Reads the output until the text is in it or the time is up.
  bool waitForOutput(const std::string& text, double seconds) {
    const auto end = deadline(seconds);
    while (m_text.find(text) == std::string::npos) {
      const int left = millisecondsUntil(end);
      if (left <= 0) return false;
      pollfd readable{m_output, POLLIN, 0};
      if (poll(&readable, 1, left) <= 0) continue;
      char buffer[4096];
      const ssize_t count = read(m_output, buffer, sizeof buffer);
      if (count <= 0) return m_text.find(text) != std::string::npos;
      m_text.append(buffer, static_cast<size_t>(count));
    }
    return true;
  }
  // Its exit status; -1 when it was killed by a signal or is still running
  // when the time is up.
  int waitForExit(double seconds) {
    const auto end = deadline(seconds);
    while (millisecondsUntil(end) > 0) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        waitForOutput("\x01", 0.1);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      waitForOutput("\x01", 0.05);
    }
    return -1;
  }
  void terminate() { kill(m_pid, SIGTERM); }
  const std::string& output() const { return m_text; }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
  }
  static std::chrono::steady_clock::time_point deadline(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  }
  static int millisecondsUntil(std::chrono::steady_clock::time_point end) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
  }

  pid_t m_pid = -1;
  int m_output = -1;
  bool m_exited = false;
  std::string m_text;
};
