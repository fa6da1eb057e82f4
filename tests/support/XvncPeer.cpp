#include "tests/support/XvncPeer.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

XvncPeer::~XvncPeer() {
  stop();
  if (m_folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

std::string XvncPeer::output() const {
  std::ifstream in(m_folder + "/xvnc.log", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The password in the obfuscated form Xvnc reads, made by TigerVNC's own
// tool so the test never depends on our reading of that format.
bool XvncPeer::writePasswordFile(const std::string& password) const {
  const std::string tool = findProgram("vncpasswd");
  if (tool.empty()) return false;
  const std::string command = "'" + tool + "' -f > '" + m_folder + "/vnc.passwd'";
  FILE* pipe = popen(command.c_str(), "w");
  if (!pipe) return false;
  fputs((password + "\n").c_str(), pipe);
  return pclose(pipe) == 0;
}

bool XvncPeer::start(const XvncOptions& options) {
  stop();
  const std::string server = program();
  if (server.empty() || !ensureX11SocketFolder()) return false;
  if (m_folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "calyra-xvnc-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    m_folder = pattern;
  }
  const bool vncAuth = options.security == XvncOptions::Security::kVncAuth;
  const bool passwordFile = vncAuth || (!options.securityTypes.empty() && !options.password.empty());
  if (passwordFile && !writePasswordFile(options.password)) return false;
  const std::string securityTypes = !options.securityTypes.empty() ? options.securityTypes
                                    : vncAuth                      ? "VncAuth"
                                                                   : "None";
  for (int attempt = 0; attempt < 5; ++attempt) {
    m_display = freeXDisplay();
    m_port = options.port > 0 ? options.port : freeLoopbackPort();
    if (m_display < 0 || m_port <= 0) return false;
    std::vector<std::string> command = {server,
                                        ":" + std::to_string(m_display),
                                        "-rfbport",
                                        std::to_string(m_port),
                                        "-localhost",
                                        "-interface",
                                        "127.0.0.1",
                                        "-nolisten",
                                        "tcp",
                                        "-geometry",
                                        std::to_string(options.width) + "x" + std::to_string(options.height),
                                        "-depth",
                                        std::to_string(options.depth),
                                        // Tests of wrong passwords would otherwise lock the next ones out.
                                        "-BlacklistThreshold=1000000",
                                        "-SecurityTypes",
                                        securityTypes};
    command.insert(command.end(), options.extraArguments.begin(), options.extraArguments.end());
    if (passwordFile) {
      command.push_back("-PasswordFile");
      command.push_back(m_folder + "/vnc.passwd");
    }
    if (m_process.start(command, m_folder + "/xvnc.log") && m_process.waitUntilListens(m_port, 20)) return true;
    m_process.stop();
  }
  m_display = -1;
  m_port = 0;
  return false;
}

void XvncPeer::stop() { m_process.stop(); }
