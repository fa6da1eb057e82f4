#pragma once
// The file-transfer screen as the connection flow drives it: put up when a
// file-transfer-only connection's file client is ready, closed by the user
// (its owner stops the connection), and asked to close an alert of its own
// before the flow shows an error over it. Main thread only.

#include <functional>

#include "app/connection/CYRemoteConnection.h"
#include "app/viewer/MCYSessionScreenOwner.h"
#include "platform/UIKit/UIViewController.h"

class CYFTMainController final : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYFTMainController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYFTMainController, UIViewController>(this, name); }

  // The owner is held weakly: it holds the screen.
  static ZSmartPtr<CYFTMainController> create(CYRemoteConnection* connection, MCYSessionScreenOwner* owner);

  ZSmartPtr<CYRemoteConnection> connection() const { return m_connection; }
  // The user closes the screen: the owner is asked to stop.
  void close();
  // Dismisses the alert the screen shows, if any; then the block.
  void dismissAlert(std::function<void()> then);

 private:
  CYFTMainController(CYRemoteConnection* connection, MCYSessionScreenOwner* owner)
      : m_connection(connection), m_owner(owner) {}

  ZSmartPtr<CYRemoteConnection> m_connection;
  UIWeakPtr<MCYSessionScreenOwner> m_owner;
};
