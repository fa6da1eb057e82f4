#pragma once
// The session screen as the connection flow drives it: made for one
// connection once its login succeeded, put up full screen after the first
// complete frame, asked for a picture of the remote screen for the computer
// list when the session stops, and torn down by stop. The remote screen
// itself is drawn by the renderer the connection draws through; this screen
// holds the connection, reads its frame buffer for the thumbnail and tells
// its owner when the user closes the session. Main thread only.

#include <cstdint>
#include <functional>

#include "app/connection/CYRemoteConnection.h"
#include "app/connection/CYRemoteConnectionInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/MCYSessionScreenOwner.h"
#include "foundation/ZGeometry.h"
#include "graphics2d/ZBitmap.h"
#include "platform/UIKit/UIViewController.h"

class CYViewer final : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYViewer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewer, UIViewController>(this, name); }

  static ZSmartPtr<CYViewer> create(CYRemoteConnection* connection, CYRemoteConnectionInfo* info);

  // The sizes a session asks for, in pixels of the main screen: the
  // viewer's area when it starts over a frame buffer of that size, the full
  // screen in an orientation (1 portrait, 4 landscape left), and the area
  // it has now.
  static ZIntSize initialSizeForFramebufferSize(ZIntSize frameBufferSize);
  static ZIntSize fullscreenSizeForOrientation(int32_t orientation, RFBServerSettings* settings);
  static ZIntSize viewerSizeWithSettings(RFBServerSettings* settings);

  // Held weakly: the owner holds the screen.
  void setDispatcher(MCYSessionScreenOwner* owner) { m_owner = owner; }
  ZSmartPtr<CYRemoteConnection> connection() const { return m_connection; }
  ZSmartPtr<CYRemoteConnectionInfo> info() const { return m_info; }

  // The user closes the session: the owner is asked to stop.
  void close();
  // Lets go of the connection, then runs the block.
  void stop(std::function<void()> then);
  bool isStopped() const { return m_stopped; }
  void pauseRender() { m_renderPaused = true; }
  void resumeRender() { m_renderPaused = false; }
  bool isRenderPaused() const { return m_renderPaused; }

  // The remote screen scaled to fit the size, never enlarged, its sides in
  // proportion; null when there is no picture (no frame buffer yet, or a
  // connection that keeps none).
  ZSmartPtr<ZBitmap> generateThumbnail(ZIntSize size);
  // The same over any bitmap.
  static ZSmartPtr<ZBitmap> scaledToFit(ZBitmap* picture, ZIntSize size);

 private:
  CYViewer(CYRemoteConnection* connection, CYRemoteConnectionInfo* info);

  ZSmartPtr<CYRemoteConnection> m_connection;
  ZSmartPtr<CYRemoteConnectionInfo> m_info;
  UIWeakPtr<MCYSessionScreenOwner> m_owner;
  bool m_stopped = false;
  bool m_renderPaused = false;
};

// The tutorial over the viewer on a first session: closing it says whether
// to show it again.
class CYViewerTutorialController final : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYViewerTutorialController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYViewerTutorialController, UIViewController>(this, name);
  }

  static ZSmartPtr<CYViewerTutorialController> create() {
    return ZSmartPtr<CYViewerTutorialController>(new CYViewerTutorialController());
  }
  void setDelegate(MCYSessionScreenOwner* delegate) { m_delegate = delegate; }
  // The user closes it, with or without "don't show again".
  void close(bool dontShowAgain);

 private:
  CYViewerTutorialController() = default;
  UIWeakPtr<MCYSessionScreenOwner> m_delegate;
};
