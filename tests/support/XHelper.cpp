#include "tests/support/XHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "tests/support/PeerProcess.h"

namespace xhelper_test {

std::string program() { return CALYRA_XHELPER; }

namespace {

using Clock = std::chrono::steady_clock;

// Spawns xhelper with its standard input, output and error on the given
// descriptors (-1: /dev/null); the process id, or -1.
pid_t spawnWith(const std::string& display, const std::vector<std::string>& args, int in, int out, int errors) {
  std::vector<std::string> command = {program(), "-d", display};
  command.insert(command.end(), args.begin(), args.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (errors >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  const pid_t pid = spawnProgram(command, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void closeFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Two pipes, both or neither.
bool makePipes(int first[2], int second[2]) {
  if (pipe2(first, O_CLOEXEC) != 0) return false;
  if (pipe2(second, O_CLOEXEC) == 0) return true;
  close(first[0]);
  close(first[1]);
  return false;
}

}  // namespace

Outcome run(const std::string& display, const std::vector<std::string>& args, double seconds) {
  Outcome outcome;
  int out[2], errors[2];
  if (!makePipes(out, errors)) return outcome;
  pid_t pid = spawnWith(display, args, -1, out[1], errors[1]);
  close(out[1]);
  close(errors[1]);
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  pollfd waits[2] = {{out[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.output, &outcome.errors};
  int open = pid > 0 ? 2 : 0;
  while (open > 0 && Clock::now() < end) {
    if (poll(waits, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(waits[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t got = read(waits[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        waits[i].fd = -1;
        --open;
      }
    }
  }
  close(out[0]);
  close(errors[0]);
  if (pid > 0) {
    int status = 0;
    if (open == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      outcome.status = WEXITSTATUS(status);
    } else {
      stopChildProcess(&pid);
    }
  }
  return outcome;
}

std::vector<uint8_t> snap(const std::string& display) {
  const Outcome outcome = run(display, {"snap"});
  if (outcome.status != 0) return {};
  return std::vector<uint8_t>(outcome.output.begin(), outcome.output.end());
}

std::vector<uint32_t> snapWords(const std::string& display) {
  const std::vector<uint8_t> bgrx = snap(display);
  std::vector<uint32_t> words(bgrx.size() / 4);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = bgrx[4 * i] | (bgrx[4 * i + 1] << 8) | (bgrx[4 * i + 2] << 16);
  return words;
}

Process::~Process() { stop(); }

bool Process::start(const std::string& display, const std::vector<std::string>& args) {
  stop();
  int in[2], out[2];
  if (!makePipes(in, out)) return false;
  m_pid = spawnWith(display, args, in[0], out[1], -1);
  close(in[0]);
  close(out[1]);
  m_in = in[1];
  m_out = out[0];
  if (m_pid <= 0) {
    closeFd(&m_in);
    closeFd(&m_out);
    return false;
  }
  return true;
}

bool Process::readLine(std::string* line, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const size_t newline = m_pending.find('\n');
    if (newline != std::string::npos) {
      *line = m_pending.substr(0, newline);
      m_pending.erase(0, newline + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (m_out < 0 || left <= 0) return false;
    pollfd wait{m_out, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(m_out, buffer, sizeof buffer);
    if (got <= 0) {
      closeFd(&m_out);
      return false;
    }
    m_pending.append(buffer, static_cast<size_t>(got));
  }
}

bool Process::writeLine(const std::string& line) {
  if (m_in < 0) return false;
  const std::string text = line + "\n";
  // A child that has gone must not end the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  return write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void Process::closeInput() { closeFd(&m_in); }

void Process::stop() {
  closeFd(&m_in);
  stopChildProcess(&m_pid);
  closeFd(&m_out);
  m_pending.clear();
}

}  // namespace xhelper_test
