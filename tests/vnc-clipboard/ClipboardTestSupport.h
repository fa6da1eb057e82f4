#pragma once
// What the clipboard tests share: a scripted server that answers the first
// complete-picture request, then writes what the test scripted and hands
// every client message to an inbox (and to a reaction, which may answer);
// and a recorder of the session's clipboard events.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/vnc/RFBClipboard.h"
#include "app/vnc/RFBConnection.h"
#include "foundation/ZStringUTF8.h"
#include "tests/fakerfb/FakeRFBClientMessages.h"
#include "tests/fakerfb/FakeRFBClipboard.h"
#include "tests/fakerfb/FakeRFBServer.h"
#include "tests/fakerfb/FakeRFBSession.h"

namespace clipboard_test {

using fakerfb::Bytes;
using fakerfb::ClientMessage;
using fakerfb::Peer;

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 48;

// The client messages of the types the test waits for, as they came.
class Inbox {
 public:
  explicit Inbox(std::vector<uint8_t> types) : m_types(std::move(types)) {}
  void take(const ClientMessage& message) {
    if (std::find(m_types.begin(), m_types.end(), message.type) == m_types.end()) return;
    std::lock_guard lock(m_mutex);
    m_messages.push_back(message);
    m_arrived.notify_all();
  }
  // The n-th message kept (from 0); false when it did not come in time.
  bool get(size_t n, ClientMessage* message, double seconds = 10) {
    std::unique_lock lock(m_mutex);
    if (!m_arrived.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_messages.size() > n; }))
      return false;
    *message = m_messages[n];
    return true;
  }
  size_t size() {
    std::lock_guard lock(m_mutex);
    return m_messages.size();
  }
  std::vector<ClientMessage> all() {
    std::lock_guard lock(m_mutex);
    return m_messages;
  }

 private:
  std::vector<uint8_t> m_types;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<ClientMessage> m_messages;
};

// How a scripted server runs: its greeting up to ServerInit, how it reads
// the client's messages, what it writes after the first picture, and how it
// answers each client message.
struct ServerScript {
  std::function<void(Peer&)> greet = [](Peer& peer) { fakerfb::greetPlain(peer, kWidth, kHeight); };
  fakerfb::ServerKind kind = fakerfb::ServerKind::kPlain;
  Bytes afterPicture;
  std::function<void(Peer&, const ClientMessage&)> react;
};

// A raw update of the whole screen in 32-bit pixels.
inline Bytes picture() {
  fakerfb::Writer update;
  update.u8(0).u8(0).u16(1).u16(0).u16(0).u16(kWidth).u16(kHeight).u32(0);
  update.zeros(size_t{kWidth} * kHeight * 4);
  return update.bytes;
}

inline fakerfb::FakeRFBServer::Script serverFor(Inbox* inbox, ServerScript script) {
  return [=](Peer& peer) {
    script.greet(peer);
    bool pictureSent = false;
    ClientMessage message;
    while (fakerfb::readClientMessage(peer, script.kind, &message)) {
      if (message.type == 3 && message.bytes[1] == 0 && !pictureSent) {
        peer.write(picture());
        if (!script.afterPicture.empty()) peer.write(script.afterPicture);
        pictureSent = true;
      }
      inbox->take(message);
      if (script.react) script.react(peer, message);
    }
  };
}

// The session's clipboard events as lines ("requestClipboard",
// "didSendClipboard(0)", "didReceiveClipboardPromises", "willReceiveClipboard",
// "didReceiveClipboard(0)", "settingsChanged"), and the clipboards they carried.
class ClipboardEvents final : public ZObject {
 public:
  static constexpr char kClassName[] = "ClipboardEvents";
  ZClassName className() const override { return kClassName; }
  void bind(RFBConnection* connection) {
    connection->requestClipboard().addMethod(this, &ClipboardEvents::clipboard, std::string("requestClipboard"));
    connection->didSendClipboard().addMethod(this, &ClipboardEvents::sent);
    connection->didReceiveClipboardPromises().addMethod(this, &ClipboardEvents::clipboard,
                                                        std::string("didReceiveClipboardPromises"));
    connection->willReceiveClipboard().addMethod(this, &ClipboardEvents::plain);
    connection->didReceiveClipboard().addMethod(this, &ClipboardEvents::received);
    connection->settingsChanged().addMethod(this, &ClipboardEvents::changed);
  }
  struct Event {
    std::string name;
    ZSmartPtr<CYClipboard> clipboard;
  };
  std::vector<Event> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<std::string> names() {
    std::vector<std::string> names;
    for (const Event& event : events()) names.push_back(event.name);
    return names;
  }
  // The n-th event of that name (from 0), waiting for it.
  bool waitFor(const std::string& name, Event* found = nullptr, size_t n = 0, double seconds = 10) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      size_t seen = 0;
      for (const Event& event : m_events) {
        if (event.name != name || seen++ != n) continue;
        if (found) *found = event;
        return true;
      }
      return false;
    });
  }
  size_t count(const std::string& name) {
    size_t n = 0;
    for (const Event& event : events()) n += event.name == name;
    return n;
  }

 private:
  void add(std::string name, CYClipboard* clipboard) {
    {
      std::lock_guard lock(m_mutex);
      m_events.push_back({std::move(name), ZSmartPtr<CYClipboard>(clipboard)});
    }
    m_changed.notify_all();
  }
  void clipboard(std::string name, MCYClipboardOperations*, CYClipboard* clipboard) { add(name, clipboard); }
  void sent(MCYClipboardOperations*, ZResultValue result) {
    add("didSendClipboard(" + std::to_string(result.m_code) + ")", nullptr);
  }
  void plain(MCYClipboardOperations*) { add("willReceiveClipboard", nullptr); }
  void received(MCYClipboardOperations*, CYClipboard* clipboard, ZResultValue result) {
    add("didReceiveClipboard(" + std::to_string(result.m_code) + ")", clipboard);
  }
  void changed(CYRemoteConnection*) { add("settingsChanged", nullptr); }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
};

// The text of a clipboard as UTF-8, "<none>" without one.
inline std::string textOf(const CYClipboard* clipboard) {
  ZSmartPtr<ZString> text = clipboard ? clipboard->text() : nullptr;
  return text ? text->utf8String() : "<none>";
}

// The clipboard's types in order.
inline std::vector<std::string> typesOf(const CYClipboard* clipboard) {
  std::vector<std::string> types;
  ZSmartPtr<ZMutableArray> listed = clipboard ? clipboard->types() : nullptr;
  for (uint64_t i = 0; listed && i < listed->count(); ++i)
    types.push_back(listed->objectAtIndexAs<ZString>(i)->utf8String());
  return types;
}

// The root window's CUT_BUFFER0, the text x11vnc keeps in step with its
// viewers: its bytes and type name; false when it is not set.
bool readCutBuffer(const std::string& display, std::string* bytes, std::string* type);
// Sets CUT_BUFFER0 to the text as UTF8_STRING, as a program there would.
bool writeCutBuffer(const std::string& display, const std::string& utf8);
// Where the X display's pointer is; false when the display cannot be asked.
bool pointerPosition(const std::string& display, int* x, int* y);

}  // namespace clipboard_test
