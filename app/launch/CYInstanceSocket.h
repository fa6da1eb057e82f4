#pragma once
// One running application per user: the first process listens on a socket
// in the user's runtime folder ($XDG_RUNTIME_DIR/<bundle id>/, made 0700 and
// refused unless it is the user's own folder), and a second one started
// with a link hands the link over and ends. Only processes of the same user
// are heard (the kernel's peer credentials are checked on every
// connection), so no other account on the machine can make the
// application open a link.
//
// A message is the link's text, at most kMaxMessage bytes, ended by the end
// of the stream; the listener answers one byte, "1" when it took the link.
// A connection that sends nothing usable in kReadTimeout seconds is
// dropped. The listener runs on the main loop, on the main thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZURL.h"
#include "platform/UIKit/UIObject.h"

class CYInstanceSocket final : public UIObject {
 public:
  static constexpr char kClassName[] = "CYInstanceSocket";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYInstanceSocket, UIObject>(this, name); }

  static constexpr size_t kMaxMessage = 8192;
  static constexpr double kReadTimeout = 5;
  static constexpr int kMaxPending = 8;
  // What listen answers when another process of the user listens already.
  static constexpr int32_t kResultAnotherInstance = -2;

  using Receiver = std::function<void(const ZURL* url)>;

  // The socket's path for the bundle; empty without $XDG_RUNTIME_DIR.
  static std::string defaultPath(const std::string& bundleIdentifier);
  // The link a message holds: a URL with a scheme, of printable text only;
  // null for anything else.
  static ZSmartPtr<ZURL> urlFromMessage(std::string_view message);

  // Listens at the path; null with the result set when it cannot (another
  // instance, a folder that is not the user's own, a system error).
  static ZSmartPtr<CYInstanceSocket> listen(const std::string& path, Receiver receiver, int32_t* result);
  // Hands the link to the process listening at the path: whether it took
  // it, within the time.
  static bool send(const std::string& path, const std::string& link, double seconds = kReadTimeout);

  ~CYInstanceSocket() override;
  void close();

 private:
  struct Peer {
    ZSmartPtr<ZFileHandlePosix> handle;
    ZSmartPtr<ZRunLoopSourceListener> listener;
    std::string bytes;
    uint64_t serial;
  };

  CYInstanceSocket(const std::string& path, int descriptor, Receiver receiver);
  int32_t start();
  void acceptPeers(MRunLoopSource* source, int32_t events);
  void readPeer(MRunLoopSource* source, int32_t events);
  void finishPeer(size_t index, bool deliver);
  void dropPeerBySerial(uint64_t serial);

  const std::string m_path;
  ZSmartPtr<ZFileHandlePosix> m_listening;
  ZSmartPtr<ZRunLoopSourceListener> m_listener;
  const Receiver m_receiver;
  std::vector<Peer> m_peers;
  uint64_t m_nextSerial = 1;
};
