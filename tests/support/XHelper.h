#pragma once
// Runs the tests' xhelper tool against an X display: one command to its end
// (with its output), or a long-running one (events, selection set, workload)
// as a child whose lines are read and whose input is written, stopped by its
// own process id.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xhelper_test {

// The built xhelper program.
std::string program();

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not run or end in time
  std::string output;
  std::string errors;
};

// Runs `xhelper -d DISPLAY args…` and waits up to the time for its end.
Outcome run(const std::string& display, const std::vector<std::string>& args, double seconds = 30);

// The root window as BGRX rows (width × height × 4 bytes), or empty.
std::vector<uint8_t> snap(const std::string& display);
// The root window as 0x00RRGGBB words, top row first, or empty.
std::vector<uint32_t> snapWords(const std::string& display);

// A running xhelper with a pipe to its input and one from its output.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool start(const std::string& display, const std::vector<std::string>& args);
  // The next line of its output (without the newline); false at its end or
  // after the time.
  bool readLine(std::string* line, double seconds = 10);
  bool writeLine(const std::string& line);
  // Closes its input, which ends a workload.
  void closeInput();
  // Ends it (SIGTERM, then SIGKILL) and reaps it.
  void stop();
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_pending;
};

}  // namespace xhelper_test
