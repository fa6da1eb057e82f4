#pragma once
// The settings screens of the phone and tablet edition, registered as a
// screen model for the kinds "settingsModelKind.iOS",
// "settingsModelKind.Android" (the editor of a stored or new computer),
// "settingsModelKind.iOSLive" and "settingsModelKind.AndroidLive" (the
// settings of a running session). The application opens only the iOS kinds;
// the Android ones differ in their keyboard rows and in the session actions.
//
// Options (bools, absent reads as false):
//   kOptionOnlySubmodel: the editor shows the protocol's sections alone, for
//     one connection of a cloud computer;
//   kOptionHideCategorySelector: no groups row (editor and cloud computer);
//   the ids of the session actions ("takeScreenshot", "zoom11", ...): the
//     in-session screen of "settingsModelKind.iOSLive" offers that button.

#include "app/settings/CYCommonModel.h"

class CYCloudSettings;

class CYMobileModel : public CYCommonModel {
 public:
  static constexpr char kClassName[] = "CYMobileModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYMobileModel, CYCommonModel>(this, name); }

  // The four phone and tablet kinds; the options are not read.
  bool isForKind(const ZString* kind, const ZDictionary* options) override;
  // The in-session screen for a live kind, else the cloud computer screen
  // for a cloud computer, else the editor.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options,
                                      CYSettingsModel* settings) override;

  // The in-session screen: the session's actions (iOS only), the protocol's
  // live options, then the viewer's.
  ZSmartPtr<ZMutableArray> addLiveItems(const ZString* kind, const ZDictionary* options, CYSettingsModel* settings);
  // The cloud computer screen: its common rows, one row per VNC, RDP and
  // VELA connection opening that connection's own settings, and the notes.
  ZSmartPtr<ZMutableArray> cloudComputerItems(const ZDictionary* options, CYCloudSettings* cloud);
  // The RDP Desktop section: the size, the custom size while it is chosen,
  // the scale.
  static void addRDPDesktopItems(ZMutableArray* items, CYSettingsModel* settings);

  // Public so the class registry can create it.
  CYMobileModel() = default;

 private:
  ZSmartPtr<ZMutableArray> editorItems(const ZString* kind, const ZDictionary* options, CYSettingsModel* settings);
};
