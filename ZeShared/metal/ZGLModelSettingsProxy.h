#pragma once
// A model's vertex layout as a dictionary key: two models whose attributes are
// laid out alike share one vertex state, whatever their model ids or strides.

#include <cstdint>

#include "foundation/ZObject.h"
#include "graphics/ZGLModelSettings.h"

class ZGLModelSettingsProxy : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLModelSettingsProxy";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLModelSettingsProxy, ZObject>(this, name); }

  static ZSmartPtr<ZGLModelSettingsProxy> create(const ZGLModelSettings& settings);

  const ZGLModelSettings& settings() const { return m_settings; }

  // Equal to another proxy whose layout count, layout gap and eleven
  // attribute sizes are equal; the model id and the floats per vertex do not
  // count.
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override { return m_hash; }

 protected:
  explicit ZGLModelSettingsProxy(const ZGLModelSettings& settings);

 private:
  ZGLModelSettings m_settings;
  uint32_t m_hash;
};
