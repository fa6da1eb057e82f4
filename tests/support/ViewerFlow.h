#pragma once
// The connection flow's part that puts the viewer up, for tests that run a
// viewer over a real session: the viewer is made once the login succeeded,
// the session goes on, and the viewer is shown (by `onScreen`) once the
// frame buffer is valid, before the session draws.

#include <cstdint>
#include <functional>

#include "app/shell/CYServerConnection.h"
#include "app/viewer/CYViewer.h"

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
