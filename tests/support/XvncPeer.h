#pragma once
// A real TigerVNC server (Xvnc) for a test: an X display of its own on a free
// number, its RFB listener on a free 127.0.0.1 port, no X connections over
// TCP; stopped by its own process id when it goes.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/PeerProcess.h"

struct XvncOptions {
  enum class Security { kNone, kVncAuth };
  Security security = Security::kNone;
  // The VNC password for kVncAuth (Xvnc reads at most 8 bytes of it).
  std::string password = "secret12";
  int width = 800;
  int height = 600;
  int depth = 24;
  // When set, the -SecurityTypes list as Xvnc spells it ("X509Vnc,TLSNone"),
  // in place of the one security chooses; the password file is written
  // whenever a password is set.
  std::string securityTypes;
  // Further arguments, such as -X509Cert and -X509Key.
  std::vector<std::string> extraArguments;
  // A port to listen on (a restart on the port of an earlier run); a free one
  // when 0.
  int64_t port = 0;
};

class XvncPeer {
 public:
  XvncPeer() = default;
  ~XvncPeer();
  XvncPeer(const XvncPeer&) = delete;
  XvncPeer& operator=(const XvncPeer&) = delete;

  static std::string program() { return findProgram("Xvnc"); }

  // Starts it and waits until it accepts RFB connections; a port or display
  // taken meanwhile by someone else is tried again with others.
  bool start(const XvncOptions& options = {});
  void stop();

  int64_t port() const { return m_port; }
  int display() const { return m_display; }
  // ":N", for DISPLAY.
  std::string displayName() const { return ":" + std::to_string(m_display); }
  pid_t pid() const { return m_process.pid(); }
  // What it has written to its standard output and error.
  std::string output() const;

 private:
  bool writePasswordFile(const std::string& password) const;

  std::string m_folder;
  PeerProcess m_process;
  int64_t m_port = 0;
  int m_display = -1;
};
