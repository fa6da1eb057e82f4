#pragma once
// The settings screen of the kiosk editions, registered as a screen model for
// the kinds "settingsModelKind.AndroidKiosk", "settingsModelKind.iOSVNCKiosk",
// "settingsModelKind.iOSRDPKiosk" and "settingsModelKind.WinRDPKiosk". A
// kiosk is set up once for whatever protocol it will run, so its one screen
// lists the VNC and the RDP rows together, whatever the record's connection
// type, followed by the kiosk's own options. The Android kiosk adds its
// keyboard and full-screen rows. The options are not read.

#include "app/settings/CYCommonModel.h"

class CYKioskModel : public CYCommonModel {
 public:
  static constexpr char kClassName[] = "CYKioskModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYKioskModel, CYCommonModel>(this, name); }

  // The four kiosk kinds.
  bool isForKind(const ZString* kind, const ZDictionary* options) override;
  // The connection, the VNC credentials, the SSH tunnel, the RDP login and
  // settings, then the kiosk's options.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options,
                                      CYSettingsModel* settings) override;

  // The tunnel kept in the record's own keys: its switch, and while it is on
  // the host, port, user, the way to log in and that way's secret.
  static void addSSHItems(CYSettingsModel* settings, ZMutableArray* items);

  // Public so the class registry can create it.
  CYKioskModel() = default;

 private:
  // The credentials of a VNC record's security type: the password, the Apple
  // or the Ultra login; the kiosk offers no other.
  static void addVNCLoginItems(CYSettingsModel* settings, ZMutableArray* items);
};
