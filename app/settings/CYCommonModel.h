#pragma once
// The screen models: one per edition, each building the settings screens of
// a computer record for the screen kinds it answers. A record's buildItems
// hands its kind and options to the chooser below, which finds the model for
// the kind among the implementations registered under this class's name.
//
// A model keeps nothing between calls: the chooser makes a fresh instance for
// each request and drops it when the list is built.

#include "app/settings/CYSettingsModel.h"
#include "foundation/ZClassFactory.h"

class CYCommonModel : public CYSettingsModelBuilder {
 public:
  static constexpr char kClassName[] = "CYCommonModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYCommonModel, CYSettingsModelBuilder>(this, name); }

  // Whether this model builds the screens of the kind. The kinds of the
  // models never overlap, so the registry's order does not matter.
  virtual bool isForKind(const ZString* kind, const ZDictionary* options) = 0;
  // A new item list for the record.
  virtual ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options,
                                              CYSettingsModel* settings) = 0;

  // A new instance of the first registered model that accepts the kind, or
  // null; every instance that refused is released at once. The registry is
  // the shared one unless a test gives its own.
  static ZSmartPtr<CYCommonModel> modelForKind(const ZString* kind, const ZDictionary* options,
                                               ZClassFactory* registry = nullptr);
  // The chosen model's item list for the record; an empty list, never null,
  // when no model accepts the kind, so an editor opened with an unknown kind
  // shows an empty screen.
  static ZSmartPtr<ZMutableArray> itemsForSettings(const ZString* kind, const ZDictionary* options,
                                                   CYSettingsModel* settings, ZClassFactory* registry = nullptr);

 protected:
  CYCommonModel() = default;
};
