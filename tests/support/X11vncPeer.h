#pragma once
// A real x11vnc for a test, serving an Xvfb display of its own on a free
// number, its RFB listener on a free 127.0.0.1 port; both stopped by their
// own process ids when it goes.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/PeerProcess.h"

struct X11vncOptions {
  // With a password, VNC authentication through an -rfbauth file made by
  // x11vnc itself; without, no authentication.
  std::string password;
  int width = 1024;
  int height = 768;
  // More x11vnc options, such as -nocursor.
  std::vector<std::string> arguments;
  // Further x11vnc arguments, such as -ssl.
  std::vector<std::string> extraArguments;
};

class X11vncPeer {
 public:
  X11vncPeer() = default;
  ~X11vncPeer();
  X11vncPeer(const X11vncPeer&) = delete;
  X11vncPeer& operator=(const X11vncPeer&) = delete;

  static bool available() { return !findProgram("x11vnc").empty() && !findProgram("Xvfb").empty(); }
  // Starts Xvfb, then x11vnc over it, and waits until x11vnc accepts RFB
  // connections.
  bool start(const X11vncOptions& options = {});
  void stop();
  int64_t port() const { return m_port; }
  std::string displayName() const { return ":" + std::to_string(m_display); }
  std::string output() const;

 private:
  bool waitForDisplay(double seconds);
  std::string m_folder;
  PeerProcess m_xvfb;
  PeerProcess m_server;
  int64_t m_port = 0;
  int m_display = -1;
};
