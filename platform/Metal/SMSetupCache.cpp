#include "platform/Metal/SMSetupCache.h"

#include <cstring>

const std::vector<SMRasterPrimitive>* SMSetupCache::find(size_t place, const std::vector<uint8_t>& key,
                                                         const uint8_t* uniforms, size_t uniformBytes) const {
  if (place >= m_entries.size()) return nullptr;
  const Entry& entry = m_entries[place];
  if (entry.keyBytes != key.size() || entry.inputs.size() != key.size() + uniformBytes) return nullptr;
  if (std::memcmp(entry.inputs.data(), key.data(), key.size()) != 0) return nullptr;
  if (uniformBytes > 0 && std::memcmp(entry.inputs.data() + key.size(), uniforms, uniformBytes) != 0) return nullptr;
  return &entry.primitives;
}

void SMSetupCache::store(size_t place, const std::vector<uint8_t>& key, const uint8_t* uniforms, size_t uniformBytes,
                         const SMRasterPrimitive* first, const SMRasterPrimitive* last) {
  if (place >= kPlaces) return;
  if (place >= m_entries.size()) m_entries.resize(place + 1);
  Entry& entry = m_entries[place];
  // Assigned over the entry's own storage, which a steady frame reuses.
  entry.inputs.assign(key.begin(), key.end());
  entry.inputs.insert(entry.inputs.end(), uniforms, uniforms + uniformBytes);
  entry.keyBytes = key.size();
  entry.primitives.assign(first, last);
}
