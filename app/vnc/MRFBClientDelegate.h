#pragma once
// How the RFB engine reports to its session. Every operation gets the calling
// engine first; each does nothing unless the session overrides it. The engine
// calls them on the session thread, some with its own mutex held: a handler
// must not wait for another thread that needs the engine.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class RFBClient;
class RFBNetworkSource;
class ZArray;
class ZBitmap;
class ZData;
class ZString;

class MRFBClientDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MRFBClientDelegate";
  using InterfaceParent = MObject;

  virtual void framebufferDidUpdate(RFBClient*, const ZIntRect& dirty, bool complete) {}
  virtual int32_t desktopSizeDidChange(RFBClient*, int64_t width, int64_t height, int64_t scaledWidth,
                                       int64_t scaledHeight) {
    return 0;
  }
  virtual void pointerPositionDidChange(RFBClient*, int64_t x, int64_t y) {}
  virtual void cursorShapeDidChange(RFBClient*, ZBitmap* bitmap, int64_t hotspotX, int64_t hotspotY, bool rich) {}
  virtual void displayConfigurationDidChange(RFBClient*, int64_t width, int64_t height, ZArray* displays,
                                             int64_t scaledWidth, int64_t scaledHeight, bool extended,
                                             uint32_t currentDisplay) {}
  virtual void userNameAndIconDidArrive(RFBClient*, ZString* name, ZBitmap* icon) {}
  virtual void appleClipboardWillArrive(RFBClient*) {}
  virtual void appleClipboardDidArrive(RFBClient*, uint32_t requestNumber, ZData* data) {}
  virtual void dragDataDidArrive(RFBClient*, uint32_t value, ZData* data) {}
  virtual void cutTextDidArrive(RFBClient*, ZString* text) {}
  virtual int32_t extendedClipboardDidArrive(RFBClient*, uint32_t flags, RFBNetworkSource* source,
                                             uint32_t payloadLength) {
    return 0;
  }
  virtual void clipboardTypesDidArrive(RFBClient*, uint32_t number, ZString* pasteboard, ZArray* types) {}
  virtual void clipboardDataRequested(RFBClient*, uint32_t number, ZString* pasteboard, ZString* type) {}
  virtual void clipboardDataWillArrive(RFBClient*) {}
  virtual void clipboardDataDidArrive(RFBClient*, ZString* pasteboard, ZString* type, ZData* data) {}
  virtual void bellDidRing(RFBClient*) {}
  virtual void remoteSessionDidClose(RFBClient*) {}
  virtual void appleStateNotice(RFBClient*) {}
  virtual void displaySleepStateDidChange(RFBClient*, bool asleep) {}
  virtual void sendAppleClipboardRequestMessage(RFBClient*) {}
  virtual void requestLocalClipboard(RFBClient*) {}
  virtual void cursorVisibilityDidChange(RFBClient*, bool visible) {}
  virtual void screenLockStateDidChange(RFBClient*, bool locked) {}
  virtual void dropDestinationDidArrive(RFBClient*, ZString* folder) {}
  virtual void fileCopyMessageDidArrive(RFBClient*, uint32_t value, uint16_t kind, ZData* payload) {}
};
