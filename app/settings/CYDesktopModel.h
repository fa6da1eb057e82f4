#pragma once
// The settings screens of the desktop edition, registered as a screen model
// for the kinds "settingsModelKind.Desktop" (the editor of a computer) and
// "settingsModelKind.Live" (the same screen opened from a running session,
// whose VNC options are the live ones). The desktop groups its rows into
// titled sections with nested headers, icons and hints, and a computer of the
// cloud account gets one block per protocol it offers, each editing that
// connection's own record (the block's headers name it as their submodel).
// The options are not read.

#include "app/settings/CYCommonModel.h"

class CYCloudSettings;

class CYDesktopModel : public CYCommonModel {
 public:
  static constexpr char kClassName[] = "CYDesktopModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYDesktopModel, CYCommonModel>(this, name); }

  // "settingsModelKind.Desktop" and "settingsModelKind.Live".
  bool isForKind(const ZString* kind, const ZDictionary* options) override;
  // The cloud computer screen for a computer of the cloud account, else the
  // computer screen.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options,
                                      CYSettingsModel* settings) override;

  // The computer screen: how the computer is reached, then its protocol.
  ZSmartPtr<ZMutableArray> computerItems(const ZString* kind, const ZDictionary* options, CYSettingsModel* settings);
  // The cloud computer screen: its common rows, then a block per VNC, RDP
  // and VELA connection, in the computer's order.
  ZSmartPtr<ZMutableArray> cloudComputerItems(const ZString* kind, const ZDictionary* options, CYCloudSettings* cloud);

  // The RDP desktop size and scale, the console session, and what is
  // redirected (the custom folder while it is the files' choice).
  static void addRDPSettingsItems(CYSettingsModel* settings, ZMutableArray* items);
  // The RDP performance profile, its custom switches and the H.264 graphics.
  static void addRDPPerformanceItems(CYSettingsModel* settings, ZMutableArray* items);
  // The VELA block: its credentials and settings under headers whose
  // submodel is the record.
  static void addCYPItems(CYSettingsModel* settings, ZMutableArray* items);

  // Public so the class registry can create it.
  CYDesktopModel() = default;

 private:
  // The VNC and RDP blocks; the submodel of their headers is the record
  // whose keys they show.
  static void addVNCBlock(CYSettingsModel* settings, ZMutableArray* items, const ZString* kind,
                          CYSettingsModel* submodel, const char* authenticationHint, bool withTunnel);
  static void addRDPAuthenticationItems(ZMutableArray* items);
  static void addRDPStartupItems(ZMutableArray* items, CYSettingsModel* submodel);
};
