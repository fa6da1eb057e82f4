#pragma once
// The connection flow's part that puts the viewer up, for tests that run a
// viewer over a real session: the viewer is made once the login succeeded,
// the session goes on, and the viewer is shown (by `onScreen`) once the
// frame buffer is valid, before the session draws.

#include <cstdint>
#include <functional>

#include "app/app-settings/CYAppSettings.h"
#include "app/shell/CYServerConnection.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/UIDriver.h"

class ViewerFlowDelegate final : public UIObject, public CYServerConnectionDelegate {
 public:
  static constexpr char kClassName[] = "ViewerFlowDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ViewerFlowDelegate, UIObject, CYServerConnectionDelegate>(this, name);
  }

  void serverConnectionDidChangeState(CYServerConnection* server, int32_t state) override {
    last = state;
    if (state == CYServerConnection::kStateAuthenticated) {
      viewer = CYViewer::create(server->connection().get(), server->info().get(), nullptr);
      server->connection()->continueSession();
    } else if (state == CYServerConnection::kStateFramebufferValid) {
      onScreen(viewer.get());
      server->continueAfterFBValidated();
    }
  }
  void serverConnectionRequestRDPCurrentDesktopSize(CYServerConnection*, ZIntSize*) override {}
  void serverConnectionRequestRDPFullscreenDesktopSize(CYServerConnection*, ZIntSize*, bool) override {}
  void serverConnectionRequestPOSDesktopSize(CYServerConnection*, ZIntSize*, bool) override {}

  std::function<void(CYViewer*)> onScreen;
  ZSmartPtr<CYViewer> viewer;
  int32_t last = 0;
};

// What a viewer over a real session runs with: no automatic reconnect, no
// lock screen, and touch mode, in which a tap clicks where it falls.
inline void useViewerSessionSettings() {
  const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings();
  settings->setIsAutoreconnect(false);
  settings->setIsLockScreenByDefault(false);
  settings->setIsTouchpadMode(false);
}

// A VNC record of a server on a loopback port.
inline ZSmartPtr<RFBServerSettings> loopbackVNCRecord(int64_t port) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      zString(RFBServerSettings::kConnectionTypeVNC).get(), zString("xvnc").get(), zString("127.0.0.1").get(), nullptr);
  record->setPort(static_cast<int32_t>(port));
  return record;
}

// The record's session started with the delegate, the loop run until it
// runs or 30 seconds have passed; the caller checks the delegate's state.
inline ZSmartPtr<CYServerConnection> startViewerSession(UIDriver& driver, ViewerFlowDelegate* delegate,
                                                        RFBServerSettings* record) {
  ZSmartPtr<CYServerConnection> server = CYServerConnection::create(record, 0, nullptr);
  server->setDelegate(delegate);
  server->establish();
  driver.runUntil([&] { return delegate->last == CYServerConnection::kStateRunning; }, 30, 30);
  return server;
}
