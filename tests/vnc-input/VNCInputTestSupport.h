#pragma once
// What the VNC input tests share: a VNC session set up with a server on
// loopback, and the X server's view of the
// input (xhelper's event lines and their fields, the key state, the button
// times).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "tests/support/XHelper.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace vnc_input_test {

// A session to the loopback port, set up and held where it reports its
// logon (input needs nothing more), or with `running` let go on to its first
// complete picture; false when it did not get there in time.
inline bool openSession(vnc_test::Session& session, bool running = false, double seconds = 20) {
  session.recorder->continueAtOnce = running;
  session.start();
  return session.recorder->waitFor(running ? "didValidateFramebuffer" : "authResult(0)", seconds);
}

// A field of one of xhelper's JSON event lines: the text of a string field
// or the digits of a number, empty when absent.
inline std::string field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  size_t start = at + key.size();
  if (line[start] == '"') {
    std::string text;
    for (size_t i = start + 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      text += line[i];
    }
    return text;
  }
  size_t end = start;
  while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '-')) ++end;
  return line.substr(start, end - start);
}

inline int64_t number(const std::string& line, const std::string& name) {
  const std::string digits = field(line, name);
  return digits.empty() ? -1 : std::stoll(digits);
}

// Shift, Control, Alt, Meta, Super, Hyper, the locks and AltGr.
inline bool isModifierKeysym(int64_t keysym) { return (keysym >= 0xFFE1 && keysym <= 0xFFEE) || keysym == 0xFE03; }

// xhelper's `events` on a display: its window has the focus once Ready.
class XEvents {
 public:
  bool start(const std::string& display) {
    if (!m_process.start(display, {"events"})) return false;
    std::string line;
    while (m_process.readLine(&line, 10)) {
      if (field(line, "type") == "Ready") return true;
    }
    return false;
  }
  // The next line of one of the types (others are passed over); empty after
  // the time.
  std::string next(const std::vector<std::string>& types, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string line;
    for (;;) {
      const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !m_process.readLine(&line, left)) return "";
      for (const std::string& type : types) {
        if (field(line, "type") == type) return line;
      }
    }
  }
  // The next n key presses of keys that are no modifiers (fewer after the
  // time).
  std::vector<std::string> presses(size_t n, double seconds = 5) {
    std::vector<std::string> lines;
    while (lines.size() < n) {
      const std::string line = next({"KeyPress"}, seconds);
      if (line.empty()) break;
      if (!isModifierKeysym(number(line, "keysym"))) lines.push_back(line);
    }
    return lines;
  }
  // The key and button lines up to the line of the keysym's release.
  std::vector<std::string> keysUntilRelease(uint32_t keysym, double seconds = 5) {
    std::vector<std::string> lines;
    for (;;) {
      std::string line = next({"KeyPress", "KeyRelease", "ButtonPress", "ButtonRelease"}, seconds);
      if (line.empty()) return lines;
      lines.push_back(line);
      if (field(line, "type") == "KeyRelease" && number(line, "keysym") == keysym) return lines;
    }
  }

 private:
  xhelper_test::Process m_process;
};

// A test of a session to an X server's VNC peer, with xhelper logging the
// input on the X display.
class XInputTest : public ::testing::Test {
 protected:
  // Starts the logging, then the session (a fresh VNC record when none).
  void open(const std::string& display, int64_t port, RFBSettings* settings = nullptr) {
    ASSERT_TRUE(m_events.start(display));
    m_session = std::make_unique<vnc_test::Session>(port, settings);
    ASSERT_TRUE(openSession(*m_session, m_running)) << ::testing::PrintToString(m_session->recorder->events());
  }
  // Whether open lets the session run on, updates and all.
  bool m_running = false;
  // The session goes before the servers of the derived tests.
  void TearDown() override { m_session.reset(); }
  RFBConnection* session() { return m_session->connection.get(); }

  XEvents m_events;
  std::unique_ptr<vnc_test::Session> m_session;
};

// Whether the X server has any key down.
bool anyKeyDown(const std::string& display);
// The keysym the server's keyboard map has now at the key code's first
// level: an event logged before its client saw a key newly mapped (as Xvnc
// maps keysyms it has no key for) carries no keysym of its own.
int64_t keysymAtKeycode(const std::string& display, int64_t keycode);

// A window of the test's own over the whole screen that hears the buttons
// with the server's times (milliseconds).
class ButtonWatch {
 public:
  ButtonWatch() = default;
  ~ButtonWatch();
  ButtonWatch(const ButtonWatch&) = delete;
  ButtonWatch& operator=(const ButtonWatch&) = delete;

  // Opens the display and waits until the window is shown.
  bool start(const std::string& display);
  struct Button {
    bool press;
    unsigned button;
    int x, y;
    unsigned long time;
  };
  // The next button event; nothing after the time.
  std::optional<Button> next(double seconds = 5);

 private:
  void* m_display = nullptr;
  unsigned long m_window = 0;
};

}  // namespace vnc_input_test
