#pragma once
// The record of one computer of the cloud account, as the settings screens
// see it: a computer record holding the discovered computer
// (scannedServerInfo, whose connections are the protocols it offers) and one
// settings record per connection, which the server list loads, creates and
// caches. The server list provides the class; the screens only need what is
// declared here.

#include "app/settings/CYCommonSettings.h"
#include "app/settings/RFBServerSettings.h"

class CYServerInfoConnection;

class CYCloudSettings : public CYCommonSettings {
 public:
  static constexpr char kClassName[] = "CYCloudSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYCloudSettings, CYCommonSettings>(this, name); }

  // The key under which the record of the connection is kept: "subsettings"
  // followed by the connection's short name ("VNC", "VNC:5901", "RDP",
  // "SSH:2222", "VELA", ...).
  virtual ZSmartPtr<ZString> subsettingsKeyForConnection(CYServerInfoConnection* connection) = 0;
  // The settings record of that one connection, created on first use; its
  // name is the cloud computer's.
  virtual ZSmartPtr<RFBServerSettings> settingsForConnection(CYServerInfoConnection* connection) = 0;

 protected:
  CYCloudSettings() = default;
};
