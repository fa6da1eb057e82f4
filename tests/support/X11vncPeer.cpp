#include "tests/support/X11vncPeer.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

X11vncPeer::~X11vncPeer() {
  stop();
  if (m_folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

std::string X11vncPeer::output() const {
  std::string all;
  for (const char* name : {"/xvfb.log", "/x11vnc.log"}) {
    std::ifstream in(m_folder + name, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

bool X11vncPeer::waitForDisplay(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (!m_xvfb.running()) return false;
    if (abstractXSocketTaken(m_display)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool X11vncPeer::start(const X11vncOptions& options) {
  stop();
  const std::string xvfb = findProgram("Xvfb");
  const std::string x11vnc = findProgram("x11vnc");
  if (xvfb.empty() || x11vnc.empty() || !ensureX11SocketFolder()) return false;
  if (m_folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "calyra-x11vnc-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    m_folder = pattern;
  }
  const std::string passwordFile = m_folder + "/vnc.passwd";
  if (!options.password.empty()) {
    PeerProcess store;
    if (!store.start({x11vnc, "-storepasswd", options.password, passwordFile}, m_folder + "/storepasswd.log"))
      return false;
    for (int i = 0; i < 500 && store.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (access(passwordFile.c_str(), R_OK) != 0) return false;
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    m_display = freeXDisplay();
    m_port = freeLoopbackPort();
    if (m_display < 0 || m_port <= 0) return false;
    const std::string display = ":" + std::to_string(m_display);
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    if (!m_xvfb.start({xvfb, display, "-screen", "0", screen, "-nolisten", "tcp"}, m_folder + "/xvfb.log") ||
        !waitForDisplay(20)) {
      m_xvfb.stop();
      continue;
    }
    std::vector<std::string> command = {x11vnc, "-display", display, "-rfbport", std::to_string(m_port),
                                        "-localhost", "-forever", "-shared", "-quiet"};
    if (options.password.empty()) {
      command.push_back("-nopw");
    } else {
      command.push_back("-rfbauth");
      command.push_back(passwordFile);
    }
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    command.insert(command.end(), options.extraArguments.begin(), options.extraArguments.end());
    if (m_server.start(command, m_folder + "/x11vnc.log") && m_server.waitUntilListens(m_port, 20)) return true;
    m_server.stop();
    m_xvfb.stop();
  }
  m_display = -1;
  m_port = 0;
  return false;
}

void X11vncPeer::stop() {
  m_server.stop();
  m_xvfb.stop();
}
