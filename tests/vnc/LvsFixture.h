#pragma once
// The libvncserver fixture program, started on a free loopback port.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace vnc_test {

// The libvncserver fixture on a free port.
class LvsFixture {
 public:
  // Further options go to the program as given (see lvs_fixture.cpp); with
  // `control` the fixture reads commands that send() writes.
  bool start(const std::string& version, const std::string& password = {}, const std::vector<std::string>& options = {},
             bool control = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "calyra-lvs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    m_folder = pattern;
    if (control && mkfifo((m_folder + "/control").c_str(), 0600) != 0) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_port = freeLoopbackPort();
      std::vector<std::string> command = {CALYRA_LVS_FIXTURE, "--port", std::to_string(m_port), "--version", version};
      if (!password.empty()) {
        command.push_back("--password");
        command.push_back(password);
      }
      command.insert(command.end(), options.begin(), options.end());
      if (control) {
        command.push_back("--control");
        command.push_back(m_folder + "/control");
      }
      if (m_process.start(command, m_folder + "/lvs.log") && m_process.waitUntilListens(m_port, 20)) return true;
      m_process.stop();
    }
    return false;
  }
  ~LvsFixture() {
    m_process.stop();
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }
  int64_t port() const { return m_port; }
  // One command line to a fixture started with control.
  bool send(const std::string& line) {
    const int fd = open((m_folder + "/control").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
  }

 private:
  PeerProcess m_process;
  std::string m_folder;
  int64_t m_port = 0;
};

}  // namespace vnc_test
