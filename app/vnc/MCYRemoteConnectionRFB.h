#pragma once
// What the connection bridge sees of a VNC session beyond the common
// contract: the prompts the session raises while it sets up (which security
// type and credentials, which Apple session) and the answers that let it go
// on. The events fire on the session thread; the answers come from the main
// thread and wake the waiting session.

#include <cstdint>

#include "app/connection/CYEventList.h"
#include "foundation/ZObject.h"

class ZArray;
class ZString;

class MCYRemoteConnectionRFB : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYRemoteConnectionRFB";
  using InterfaceParent = MObject;

  using SecurityTypesEvent = CYEventList<MCYRemoteConnectionRFB*, ZArray*>;
  using SessionSelectEvent = CYEventList<MCYRemoteConnectionRFB*, ZString*, bool, bool>;
  using PlainEvent = CYEventList<MCYRemoteConnectionRFB*>;

  // The chosen type and its credentials; remember asks for them to be
  // stored with the computer.
  virtual void continueWithSecurityType(int32_t type, ZString* user, ZString* password, bool remember) = 0;
  // True: a separate login session; false: the console screen.
  virtual void continueWithSessionSelect(bool separateSession) = 0;

  // The offered types (ZNumber); the session waits for
  // continueWithSecurityType.
  SecurityTypesEvent& requestSecurityType() { return m_requestSecurityType; }
  // Console user, would ask the console user, would log in; the session
  // waits for continueWithSessionSelect.
  SessionSelectEvent& requestSessionSelect() { return m_requestSessionSelect; }
  // The server refused the choice; the session waits, then asks again.
  PlainEvent& sessionSelectFailed() { return m_sessionSelectFailed; }
  // The console user is being asked; nothing to answer.
  PlainEvent& waitSessionSelect() { return m_waitSessionSelect; }

 protected:
  void removeRFBListeners() {
    m_requestSecurityType.removeAllListeners();
    m_requestSessionSelect.removeAllListeners();
    m_sessionSelectFailed.removeAllListeners();
    m_waitSessionSelect.removeAllListeners();
  }

 private:
  SecurityTypesEvent m_requestSecurityType;
  SessionSelectEvent m_requestSessionSelect;
  PlainEvent m_sessionSelectFailed;
  PlainEvent m_waitSessionSelect;
};
