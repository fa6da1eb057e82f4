#pragma once
// What an Apple Screen Sharing server reports beyond the picture: the end of
// the remote session, the remote display going to sleep or waking, and the
// name and picture of the user logged in there. The events fire on the
// session thread.

#include "app/connection/CYEventList.h"
#include "foundation/ZObject.h"

class CYAppleDrag;
class ZBitmap;
class ZString;

class MCYAppleRFBFeatures : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYAppleRFBFeatures";
  using InterfaceParent = MObject;

  using PlainEvent = CYEventList<MCYAppleRFBFeatures*>;
  using BoolEvent = CYEventList<MCYAppleRFBFeatures*, bool>;
  using UserEvent = CYEventList<MCYAppleRFBFeatures*, ZString*, ZBitmap*>;
  using DragEvent = CYEventList<MCYAppleRFBFeatures*, CYAppleDrag*>;

  // The user at the remote computer closed the session.
  PlainEvent& remoteSessionClosed() { return m_remoteSessionClosed; }
  // True: the remote display went to sleep; false: it woke.
  BoolEvent& displaySleepStateChanged() { return m_displaySleepStateChanged; }
  // The remote user's name and icon (the icon may be null).
  UserEvent& userNameAndIcon() { return m_userNameAndIcon; }
  // The server sent the data of the current drag; it is in the drag's
  // clipboard, apart from anything the local user drags.
  DragEvent& dragDataReceived() { return m_dragDataReceived; }

  // The current drag between this device and the server.
  virtual ZSmartPtr<CYAppleDrag> dragObject() = 0;
  // Begin a drag under a new number, or end the current one: -1504 while
  // reconnecting, 0 without sending when the server takes no drags.
  virtual int32_t dragStart() = 0;
  virtual int32_t dragEnd() = 0;

 protected:
  void removeAppleFeatureListeners() {
    m_remoteSessionClosed.removeAllListeners();
    m_displaySleepStateChanged.removeAllListeners();
    m_userNameAndIcon.removeAllListeners();
    m_dragDataReceived.removeAllListeners();
  }

 private:
  PlainEvent m_remoteSessionClosed;
  BoolEvent m_displaySleepStateChanged;
  UserEvent m_userNameAndIcon;
  DragEvent m_dragDataReceived;
};
