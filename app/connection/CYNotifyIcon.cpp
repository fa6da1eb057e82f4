#include "app/connection/CYNotifyIcon.h"

ZSmartPtr<CYNotifyIcon> CYNotifyIcon::create(int32_t firstIdentifier, int32_t secondIdentifier) {
  ZSmartPtr<CYNotifyIcon> icon(new CYNotifyIcon());
  icon->m_firstIdentifier = firstIdentifier;
  icon->m_secondIdentifier = secondIdentifier;
  return icon;
}
