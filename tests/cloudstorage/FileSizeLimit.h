#pragma once
// Makes writes fail part way, as on a full disk: while a FileSizeLimit is in
// scope no file of this process can grow beyond the given number of bytes
// (a write past it stops short, the next one fails), and the signal that
// would end the process is ignored.

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace file_test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes) {
    m_signal = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_previous);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_previous);
    signal(SIGXFSZ, m_signal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_previous{};
  sighandler_t m_signal = SIG_DFL;
};

}  // namespace file_test
