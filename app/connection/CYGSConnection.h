#pragma once
// The cloud account session as the cloud connector sees it: the one shared
// session, its two identifiers, and the requests it posts to the cloud
// service. The server-list subsystem registers the implementation under
// this name; the session, its login and the request envelope are its own.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

// One request to the cloud service, made by the session and not yet sent.
class CYGSMessage : public ZObject {
 public:
  static constexpr char kClassName[] = "CYGSMessage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGSMessage, ZObject>(this, name); }

  // Sends it; `replied` follows when the reply's "status" is 0, `failed`
  // otherwise (-601 for an HTTP status other than 200, else the status).
  // Both fire on the main thread.
  virtual void send() = 0;
  // Ends the exchange; no event follows.
  virtual void cancel() = 0;

  ZCallback<CYGSMessage*, ZDictionary*>& replied() { return m_replied; }
  ZCallback<CYGSMessage*, int32_t>& failed() { return m_failed; }

 protected:
  CYGSMessage() = default;
  ~CYGSMessage() override = default;

 private:
  ZCallback<CYGSMessage*, ZDictionary*> m_replied;
  ZCallback<CYGSMessage*, int32_t> m_failed;
};

class CYGSConnection : public ZObject {
 public:
  static constexpr char kClassName[] = "CYGSConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGSConnection, ZObject>(this, name); }

  // The process's one shared session, or null when none is registered.
  static ZSmartPtr<CYGSConnection> create() { return ZClassFactory::shared()->sharedInstanceOf<CYGSConnection>(); }

  // "sessionid" of the login reply; null before a login.
  virtual ZSmartPtr<ZString> sessionID() = 0;
  // This device's "machineuid" of the register reply; null before it.
  virtual ZSmartPtr<ZString> machineUID() = 0;
  // A request named `name` (posted to the service's base address followed
  // directly by the name, the base ending in "/") with the body as a binary
  // property list; bit 0 of the flags asks for time-outs to be reported.
  virtual ZSmartPtr<CYGSMessage> createMessage(ZString* name, ZDictionary* body, uint32_t flags) = 0;

 protected:
  CYGSConnection() = default;
  ~CYGSConnection() override = default;
};
