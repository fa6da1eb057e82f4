#pragma once
// What the settings model asks of the server list: the cloud URL to use and
// a fresh cloud session after the proxy changed. The server list implements
// it.

#include "foundation/ZObject.h"

class ZString;

class CYServerListCloud : public ZObject {
 public:
  static constexpr char kClassName[] = "CYServerListCloud";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYServerListCloud, ZObject>(this, name); }

  virtual void setCloudURL(ZString* url) = 0;
  // Reopens the cloud session, when it has been started, through the
  // current proxy settings.
  virtual void reconnectCloudIfStarted() = 0;

 protected:
  CYServerListCloud() = default;
};
