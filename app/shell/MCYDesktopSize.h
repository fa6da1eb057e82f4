#pragma once
// A session that sizes its remote desktop to the local window: it asks for
// the size of the current window or of the full screen in an orientation
// and is told the size with the scales to apply. No connection class here
// has MCYRemoteConnectionPOS; the bridge binds it like the others.

#include <cstdint>

#include "app/connection/CYEventList.h"
#include "app/viewer/MCYViewResize.h"
#include "foundation/ZObject.h"

class MCYDesktopSize : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYDesktopSize";
  using InterfaceParent = MObject;

  using PlainEvent = CYEventList<MCYDesktopSize*>;
  using OrientationEvent = CYEventList<MCYDesktopSize*, bool>;

  virtual void setDesktopSize(int64_t width, int64_t height, double desktopScale, double screenScale) = 0;

  PlainEvent& requestCurrentDesktopSize() { return m_requestCurrentDesktopSize; }
  // True: landscape.
  OrientationEvent& requestFullscreenDesktopSize() { return m_requestFullscreenDesktopSize; }

 protected:
  void removeDesktopSizeListeners() {
    m_requestCurrentDesktopSize.removeAllListeners();
    m_requestFullscreenDesktopSize.removeAllListeners();
  }

 private:
  PlainEvent m_requestCurrentDesktopSize;
  OrientationEvent m_requestFullscreenDesktopSize;
};

class MCYRemoteConnectionPOS : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYRemoteConnectionPOS";
  using InterfaceParent = MObject;

  using OrientationEvent = CYEventList<MCYRemoteConnectionPOS*, bool>;

  virtual void setDesktopSize(int64_t width, int64_t height) = 0;

  // True: landscape.
  OrientationEvent& requestDesktopSize() { return m_requestDesktopSize; }

 protected:
  void removePOSListeners() { m_requestDesktopSize.removeAllListeners(); }

 private:
  OrientationEvent m_requestDesktopSize;
};
