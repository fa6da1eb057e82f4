#pragma once
// What an Apple Screen Sharing server reports beyond the picture: the end of
// the remote session, the remote display going to sleep or waking, and the
// name and picture of the user logged in there. The events fire on the
// session thread.

#include "app/connection/CYEventList.h"
#include "foundation/ZObject.h"

class ZBitmap;
class ZString;

class MCYAppleRFBFeatures : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYAppleRFBFeatures";
  using InterfaceParent = MObject;

  using PlainEvent = CYEventList<MCYAppleRFBFeatures*>;
  using BoolEvent = CYEventList<MCYAppleRFBFeatures*, bool>;
  using UserEvent = CYEventList<MCYAppleRFBFeatures*, ZString*, ZBitmap*>;

  // The user at the remote computer closed the session.
  PlainEvent& remoteSessionClosed() { return m_remoteSessionClosed; }
  // True: the remote display went to sleep; false: it woke.
  BoolEvent& displaySleepStateChanged() { return m_displaySleepStateChanged; }
  // The remote user's name and icon (the icon may be null).
  UserEvent& userNameAndIcon() { return m_userNameAndIcon; }

 protected:
  void removeAppleFeatureListeners() {
    m_remoteSessionClosed.removeAllListeners();
    m_displaySleepStateChanged.removeAllListeners();
    m_userNameAndIcon.removeAllListeners();
  }

 private:
  PlainEvent m_remoteSessionClosed;
  BoolEvent m_displaySleepStateChanged;
  UserEvent m_userNameAndIcon;
};
