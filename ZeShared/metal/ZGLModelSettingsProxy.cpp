#include "metal/ZGLModelSettingsProxy.h"

#include <algorithm>

#include "metal/ZGLMetalHash.h"

namespace {

// The thirteen fields that decide the layout, in a fixed order.
constexpr size_t kLayoutFieldCount = 2 + kZGLModelAttributeCount;

void layoutFields(const ZGLModelSettings& settings, int32_t (&fields)[kLayoutFieldCount]) {
  fields[0] = settings.layoutCount;
  fields[1] = settings.layoutGap;
  std::copy(std::begin(settings.attributeSizes), std::end(settings.attributeSizes), fields + 2);
}

}  // namespace

ZGLModelSettingsProxy::ZGLModelSettingsProxy(const ZGLModelSettings& settings) : m_settings(settings) {
  int32_t fields[kLayoutFieldCount];
  layoutFields(settings, fields);
  m_hash = zglMetalGroupHash(fields, kLayoutFieldCount);
}

ZSmartPtr<ZGLModelSettingsProxy> ZGLModelSettingsProxy::create(const ZGLModelSettings& settings) {
  return ZSmartPtr<ZGLModelSettingsProxy>(new ZGLModelSettingsProxy(settings));
}

bool ZGLModelSettingsProxy::isEqual(const ZObject* other) const {
  const auto* proxy = zCastBorrowed<ZGLModelSettingsProxy>(other);
  if (!proxy) return false;
  int32_t mine[kLayoutFieldCount], theirs[kLayoutFieldCount];
  layoutFields(m_settings, mine);
  layoutFields(proxy->m_settings, theirs);
  return std::equal(std::begin(mine), std::end(mine), std::begin(theirs));
}
