#include <gtest/gtest.h>

#include <map>
#include <string>

// Including each layer's codes links the layer, and with it its table of texts.
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "http/ZHTTPResults.h"
#include "network/ZNetworkResults.h"
#include "security/ZSecurityResults.h"

namespace {

TEST(ZResultCodeTables, NoValueCarriesTwoMeanings) {
  std::map<int32_t, ZResultCodeEntry> seen;
  for (const ZResultCodeEntry& entry : zResultCodeEntries()) {
    const auto [first, added] = seen.emplace(entry.m_code, entry);
    EXPECT_TRUE(added) << entry.m_code << " is \"" << first->second.m_text << "\" (" << first->second.m_subsystem
                       << ") and \"" << entry.m_text << "\" (" << entry.m_subsystem << ")";
  }
}

TEST(ZResultCodeTables, EveryLayerAddsItsTexts) {
  std::map<std::string, int> counts;
  for (const ZResultCodeEntry& entry : zResultCodeEntries()) {
    EXPECT_NE(entry.m_text, nullptr);
    EXPECT_STRNE(entry.m_text, "");
    EXPECT_STRNE(entry.m_text, "Unknown") << entry.m_code;
    ++counts[entry.m_subsystem];
  }
  for (const char* layer : {"foundation", "network", "security", "http"}) EXPECT_GT(counts[layer], 0) << layer;
}

}  // namespace
