#pragma once
// What the connection bridge sees of a VELA session beyond the common
// contract: the authentication type it asks for and the sessions it offers,
// with the answers that let it go on. The events fire on the session thread;
// the answers come from the main thread and wake the waiting session.

#include "app/connection/CYEventList.h"
#include "foundation/ZObject.h"

class CYPClientAuthCredentials;
class ZArray;
class ZString;

class MCYRemoteConnectionCYP : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYRemoteConnectionCYP";
  using InterfaceParent = MObject;

  using ArrayEvent = CYEventList<MCYRemoteConnectionCYP*, ZArray*>;

  virtual void continueWithAuth(CYPClientAuthCredentials* credentials) = 0;
  virtual void continueWithSession(ZString* sessionID) = 0;

  // The allowed authentication types (ZNumber); it waits for
  // continueWithAuth.
  ArrayEvent& requestAuthType() { return m_requestAuthType; }
  // The sessions to choose from; it waits for continueWithSession.
  ArrayEvent& requestSessionSelect() { return m_requestSessionSelect; }

 protected:
  void removeCYPListeners() {
    m_requestAuthType.removeAllListeners();
    m_requestSessionSelect.removeAllListeners();
  }

 private:
  ArrayEvent m_requestAuthType;
  ArrayEvent m_requestSessionSelect;
};
