#pragma once
// The libvncserver fixture program, started on a free loopback port.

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
  bool start(const std::string& version, const std::string& password = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "calyra-lvs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    m_folder = pattern;
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_port = freeLoopbackPort();
      std::vector<std::string> command = {CALYRA_LVS_FIXTURE, "--port", std::to_string(m_port), "--version", version};
      if (!password.empty()) {
        command.push_back("--password");
        command.push_back(password);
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

 private:
  PeerProcess m_process;
  std::string m_folder;
  int64_t m_port = 0;
};

}  // namespace vnc_test
