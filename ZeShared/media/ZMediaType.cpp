#include "media/ZMediaType.h"

int64_t ZMediaType::intValueForKey(int32_t key) const {
  const auto found = m_values.find(key);
  return found == m_values.end() ? 0 : found->second;
}
