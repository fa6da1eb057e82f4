#pragma once
// The settings screen of the TV edition, registered as a screen model for the
// kind "settingsModelKind.tvOS": the computer's name, how it is reached, and
// the rows of its protocol. A TV cannot type a cloud Computer ID comfortably,
// so the agent section shows the ID without letting it change. The options
// are not read.

#include "app/settings/CYCommonModel.h"

class CYTVModel : public CYCommonModel {
 public:
  static constexpr char kClassName[] = "CYTVModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYTVModel, CYCommonModel>(this, name); }

  // "settingsModelKind.tvOS" only.
  bool isForKind(const ZString* kind, const ZDictionary* options) override;
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options,
                                      CYSettingsModel* settings) override;

  // The RDP Desktop section: the size, the custom size while it is chosen,
  // the scale.
  static void addRDPDesktopItems(ZMutableArray* items, CYSettingsModel* settings);

  // Public so the class registry can create it.
  CYTVModel() = default;

 private:
  static void addVNCItemsOfScreen(CYSettingsModel* settings, ZMutableArray* items, const ZString* kind, bool agentNone);
  static void addRDPItemsOfScreen(CYSettingsModel* settings, ZMutableArray* items, bool agentNone);
  static void addCYPItemsOfScreen(CYSettingsModel* settings, ZMutableArray* items, bool agentNone);
};
