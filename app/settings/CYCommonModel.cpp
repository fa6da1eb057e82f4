#include "app/settings/CYCommonModel.h"

ZSmartPtr<CYCommonModel> CYCommonModel::modelForKind(const ZString* kind, const ZDictionary* options,
                                                     ZClassFactory* registry) {
  ZSmartPtr<ZClassFactory> factory(registry);
  if (!factory) factory = ZClassFactory::shared();
  const uint64_t count = factory->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    // An implementation that is not a screen model, or refuses the kind, is
    // released here before the next one is made.
    ZSmartPtr<CYCommonModel> model =
        zCast<CYCommonModel>(factory->createInstance(kZClassFactoryByPointer, kClassName, index));
    if (model && model->isForKind(kind, options)) return model;
  }
  return nullptr;
}

ZSmartPtr<ZMutableArray> CYCommonModel::itemsForSettings(const ZString* kind, const ZDictionary* options,
                                                         CYSettingsModel* settings, ZClassFactory* registry) {
  ZSmartPtr<ZMutableArray> items;
  if (ZSmartPtr<CYCommonModel> model = modelForKind(kind, options, registry)) {
    items = model->buildItems(kind, options, settings);
  }
  return items ? items : ZMutableArray::create();
}
