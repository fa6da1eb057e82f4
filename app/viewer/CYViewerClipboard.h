#pragma once
// Keeps the device's general pasteboard and the remote computer's clipboard
// in step for one viewer. A one-second poll notices local changes by the
// pasteboard's change count and hands them to the connection while its
// settings allow automatic synchronisation: the contents themselves, or only
// the types they come in for a connection that takes promises. The user
// sends or fetches by hand; a clipboard from the remote side replaces the
// pasteboard's contents, and a remote announcement of types is answered by
// asking for those the device can use.
//
// A change is looked at only once the viewer has been on screen for more
// than a second since it came up or back from the background, and a change
// whose hand-over failed is tried again on the next tick. The remote side's
// own requests for the pasteboard are answered only while the user lets the
// clipboards be synchronised automatically.
//
// The viewer owns it and gives it its tooltips. Main thread only.

#include <cstdint>
#include <optional>

#include "app/connection/CYClipboard.h"
#include "app/connection/CYRemoteConnection.h"
#include "app/connection/MCYClipboardOperations.h"
#include "foundation/ZTimer.h"
#include "platform/UIKit/UIObject.h"

class CYViewer;

class CYViewerClipboard final : public UIObject {
 public:
  static constexpr char kClassName[] = "CYViewerClipboard";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewerClipboard, UIObject>(this, name); }

  // The poll's interval, and how long after coming on screen the viewer
  // leaves the pasteboard alone.
  static constexpr double kPollInterval = 1.0;
  static constexpr double kSettleAfterAppearing = 1.0;

  // Binds the connection's clipboard events (when it shares its clipboard)
  // and starts the poll. The viewer is held weakly.
  static ZSmartPtr<CYViewerClipboard> create(CYViewer* viewer, CYRemoteConnection* connection);
  ~CYViewerClipboard() override;

  // Ends the poll and unbinds the events; idempotent.
  void stop();
  // The viewer came on screen, or back from the background; it left them.
  void viewerDidAppear();
  void viewerDidDisappear();

  // One tick of the poll.
  void pasteboardCheckTimer();
  // Sends the pasteboard now: when it holds something usable or `always`.
  // Tells the user whether it went.
  void sendClipboard(bool always);
  // Asks the remote side for its whole clipboard.
  void requestRemoteClipboard();

  // --- Between the pasteboard and clipboards.
  // Copies the pasteboard's contents into the clipboard: the first type of
  // each kind (PNG, JPEG, GIF, TIFF, RTF as data, text as a string); true
  // when it wrote something.
  static bool pasteboardToClipboard(CYClipboard* clipboard);
  // Lists the pasteboard's usable types in the clipboard as promises; true
  // when the clipboard lists any.
  static bool pasteboardToClipboardPromises(CYClipboard* clipboard);
  // Replaces the pasteboard's contents with what the clipboard holds of the
  // types the device takes; a clipboard with none of them leaves it alone.
  void clipboardToPasteboard(CYClipboard* clipboard);
  // A new clipboard of the promised types worth asking for (text, PNG, GIF,
  // RTF, TIFF, DIB V5, DIB), in that order; null when none was promised.
  ZSmartPtr<CYClipboard> filterSensiblePasteboardType(CYClipboard* promised);

  // The pasteboard's change count last dealt with; -1 before the first.
  int64_t lastPasteboardChangeCount() const { return m_lastPasteboardChangeCount; }
  bool isPolling() const { return m_pasteboardCheckTimer != nullptr; }

 private:
  CYViewerClipboard(CYViewer* viewer, CYRemoteConnection* connection);

  template <class List, class Handler>
  void bind(List& list, Handler handler);
  void bindEvents();
  // Both settings of automatic synchronisation are on.
  bool isAutoSyncOn() const;
  // The user turned automatic synchronisation off where it is offered.
  bool isAutoSyncRefused() const;
  void remoteRequestedClipboard();
  void didSendClipboard(int32_t result);
  void willReceiveClipboard();
  void didReceiveClipboard(CYClipboard* clipboard, int32_t result);
  void didReceiveClipboardPromises(CYClipboard* promised);
  void showTooltip(const char* text, bool autohide = true);

  UIWeakPtr<CYViewer> m_viewer;
  ZSmartPtr<CYRemoteConnection> m_connection;
  // The connection's clipboard interface, or null: then nothing is bound
  // and no clipboard call is made.
  MCYClipboardOperations* m_cbOps = nullptr;
  ZSmartPtr<ZTimer> m_pasteboardCheckTimer;
  int64_t m_lastPasteboardChangeCount = -1;
  // The main loop's time the viewer last came on screen; none while away.
  std::optional<double> m_appearTS;
};
