#pragma once
// What the connection bridge sees of an RDP session beyond the common
// contract: the logins it asks for (the computer's and the RD gateway's), the
// certificate it wants accepted and the performance profile it wants chosen,
// with the answers that let it go on. The events fire on the session thread;
// the answers come from the main thread and wake the waiting session.

#include "app/connection/CYEventList.h"
#include "foundation/ZObject.h"

class ZSSLCertificate;
class ZString;

class MCYRemoteConnectionRDP : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYRemoteConnectionRDP";
  using InterfaceParent = MObject;

  using LoginEvent = CYEventList<MCYRemoteConnectionRDP*, ZString*, ZString*, ZString*>;
  using CertificateEvent = CYEventList<MCYRemoteConnectionRDP*, ZString*, ZSSLCertificate*, bool>;
  using PlainEvent = CYEventList<MCYRemoteConnectionRDP*>;

  // Accepts exactly the certificate the question was about: a session shown
  // another one since (a redirect, a reconnect) refuses the answer.
  virtual void acceptCertificate(ZSSLCertificate* certificate) = 0;
  virtual void continueWithAuth(ZString* user, ZString* password, ZString* domain, bool remember) = 0;
  // A profile key ("rdp.performanceProfileLAN", "rdp.performanceProfile3G").
  virtual void setPerformanceProfile(ZString* profile) = 0;
  virtual void continueWithGatewayAuth(ZString* user, ZString* password, ZString* domain, bool remember) = 0;

  // User, password and domain the session holds; it waits for
  // continueWithAuth.
  LoginEvent& requestAuth() { return m_requestAuth; }
  // The same for the RD gateway; it waits for continueWithGatewayAuth.
  LoginEvent& requestGatewayAuth() { return m_requestGatewayAuth; }
  // Host, certificate, whether it differs from the one accepted before; it
  // waits for acceptCertificate or stop.
  CertificateEvent& requestCertificate() { return m_requestCertificate; }
  PlainEvent& requestPerformanceProfile() { return m_requestPerformanceProfile; }

 protected:
  void removeRDPListeners() {
    m_requestAuth.removeAllListeners();
    m_requestGatewayAuth.removeAllListeners();
    m_requestCertificate.removeAllListeners();
    m_requestPerformanceProfile.removeAllListeners();
  }

 private:
  LoginEvent m_requestAuth;
  LoginEvent m_requestGatewayAuth;
  CertificateEvent m_requestCertificate;
  PlainEvent m_requestPerformanceProfile;
};
