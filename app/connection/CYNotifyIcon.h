#pragma once
// One notification-area icon of a remote application, filed by its owner
// under the first identifier; the owner stores the icon bitmap itself.

#include <cstdint>

#include "foundation/ZObject.h"

class CYNotifyIcon : public ZObject {
 public:
  static constexpr char kClassName[] = "CYNotifyIcon";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNotifyIcon, ZObject>(this, name); }

  // Without an icon.
  static ZSmartPtr<CYNotifyIcon> create(int32_t firstIdentifier, int32_t secondIdentifier);

  int32_t m_firstIdentifier = 0;
  int32_t m_secondIdentifier = 0;
  ZSmartPtr<ZObject> m_icon;

 private:
  CYNotifyIcon() = default;
  ~CYNotifyIcon() override = default;
};
