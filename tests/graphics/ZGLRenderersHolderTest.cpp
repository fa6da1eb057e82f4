#include "graphics/ZGLRenderersHolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLLookupColorTableEntry.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"

namespace {

class RenderersHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = ZManualClock::create();
    ZGLEngineClock::setClock(m_clock.get());
    m_manager = ZGLRenderManager::create();
    m_holder = m_manager->renderersHolder();
  }

  void TearDown() override {
    m_manager->shutdown();
    ZGLEngineClock::setClock(nullptr);
  }

  void commit() {
    m_manager->commitTransactions();
    m_manager->advanceTransactions();
  }

  // Trees named by letter, made on first use.
  ZGLRenderTree* tree(char name) {
    auto& slot = m_trees[size_t(name - 'A')];
    if (!slot) slot = ZGLRenderTree::create();
    return slot.get();
  }

  ZSmartPtr<ZArray> treesNamed(const std::string& names) {
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    for (const char name : names) list->addObject(tree(name));
    return list;
  }

  std::string holderNames() {
    std::string names;
    for (uint64_t i = 0; i < m_holder->renderTrees()->count(); ++i) {
      for (size_t t = 0; t < m_trees.size(); ++t) {
        if (m_trees[t].get() == m_holder->renderTrees()->objectAtIndexNoRetain(i)) names += char('A' + t);
      }
    }
    return names;
  }

  void setPickColor(int32_t color, uint64_t value) {
    m_manager->setProperty(m_holder, ZGLLookupColorTableEntry::create(ZNumber::numberWithInt(color).get(), value).get(),
                           ZGLRenderersHolder::kKeyLookupColor);
  }

  uint64_t lookup(int32_t color) { return m_holder->lookupPickColor(ZNumber::numberWithInt(color).get()); }

  ZSmartPtr<ZManualClock> m_clock;
  ZSmartPtr<ZGLRenderManager> m_manager;
  ZGLRenderersHolder* m_holder = nullptr;
  std::array<ZSmartPtr<ZGLRenderTree>, 6> m_trees;
};

struct ReconcileCase {
  const char* before;
  const char* wanted;
};

TEST_F(RenderersHolderTest, TreeListBecomesTheGivenList) {
  const ReconcileCase cases[] = {
      {"AB", "BA"}, {"ABC", "CBA"}, {"ABC", "AC"},  {"AB", "ABC"}, {"ABC", "D"},
      {"ABC", ""},  {"", "AB"},     {"ABCD", "BD"}, {"AB", "AB"},  {"ABC", "BCA"},
  };
  for (const ReconcileCase& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.wanted);
    m_manager->setProperty(m_holder, treesNamed(c.before).get(), ZGLRenderersHolder::kKeyRenderTrees);
    commit();
    ASSERT_EQ(holderNames(), c.before);
    m_manager->setProperty(m_holder, treesNamed(c.wanted).get(), ZGLRenderersHolder::kKeyRenderTrees);
    commit();
    EXPECT_EQ(holderNames(), c.wanted);
  }
}

TEST_F(RenderersHolderTest, AddedTreesAreReadBackInOrderBeforeAndAfterTheCommit) {
  m_manager->addRenderTree(tree('A'));
  m_manager->addRenderTree(tree('B'));
  const ZSmartPtr<ZArray> queued = m_manager->getProperty<ZArray>(m_holder, ZGLRenderersHolder::kKeyRenderTrees);
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->count(), 2u);
  EXPECT_EQ(holderNames(), "");
  commit();
  EXPECT_EQ(holderNames(), "AB");
  // Committed, the holder answers its own list.
  EXPECT_EQ(m_holder->getPropertyValue(ZGLRenderersHolder::kKeyRenderTrees).get(), m_holder->renderTrees());
}

// A list a reader took stays as it was when another tree is added: the
// reader walks it outside the manager's mutex.
TEST_F(RenderersHolderTest, AddingATreeLeavesAListAReaderHoldsAsItWas) {
  m_manager->addRenderTree(tree('A'));
  const ZSmartPtr<ZArray> held = m_manager->getProperty<ZArray>(m_holder, ZGLRenderersHolder::kKeyRenderTrees);
  ASSERT_TRUE(held);
  m_manager->addRenderTree(tree('B'));
  EXPECT_EQ(held->count(), 1u);
  EXPECT_EQ(m_manager->getProperty<ZArray>(m_holder, ZGLRenderersHolder::kKeyRenderTrees)->count(), 2u);
  commit();
  EXPECT_EQ(holderNames(), "AB");
}

TEST_F(RenderersHolderTest, ListChangeCallsEveryListenerOnceInOrder) {
  std::vector<std::string> calls;
  m_manager->rendererListChangedListeners().addSelector(&calls, [&calls] { calls.push_back("first"); });
  m_manager->rendererListChangedListeners().addSelector(&calls, [&calls] { calls.push_back("second"); });
  m_manager->setProperty(m_holder, ZString::createWithUTF8String("ignored").get(),
                         ZGLRenderersHolder::kKeyRendererListChanged);
  EXPECT_TRUE(calls.empty());
  commit();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST_F(RenderersHolderTest, PickColorTableDoublesPastThreeQuartersLoad) {
  for (int32_t color = 1; color <= 6; ++color) setPickColor(color, uint64_t(color) * 16);
  commit();
  EXPECT_EQ(m_holder->pickColorCount(), 6u);
  EXPECT_EQ(m_holder->pickColorBucketCount(), 8u);
  setPickColor(7, 7 * 16);
  commit();
  EXPECT_EQ(m_holder->pickColorBucketCount(), 16u);
  // Every entry moved to its new bucket.
  for (int32_t color = 1; color <= 7; ++color) EXPECT_EQ(lookup(color), uint64_t(color) * 16) << color;
  EXPECT_EQ(lookup(8), 0u);
}

TEST_F(RenderersHolderTest, ManyPickColorsStayFindableThroughRepeatedGrowth) {
  for (int32_t color = 0; color < 500; ++color) setPickColor(color * 0x010101, uint64_t(color) + 1);
  commit();
  EXPECT_EQ(m_holder->pickColorCount(), 500u);
  EXPECT_EQ(m_holder->pickColorBucketCount(), 1024u);
  for (int32_t color = 0; color < 500; ++color) ASSERT_EQ(lookup(color * 0x010101), uint64_t(color) + 1) << color;
}

TEST_F(RenderersHolderTest, PickColorIsReplacedAndRemoved) {
  setPickColor(0x123456, 100);
  setPickColor(0x123456, 200);
  setPickColor(0x654321, 300);
  commit();
  EXPECT_EQ(m_holder->pickColorCount(), 2u);
  EXPECT_EQ(lookup(0x123456), 200u);

  m_holder->removePickColor(ZNumber::numberWithInt(0x123456).get());
  // The removal is a transaction like any other.
  EXPECT_EQ(lookup(0x123456), 200u);
  commit();
  EXPECT_EQ(lookup(0x123456), 0u);
  EXPECT_EQ(lookup(0x654321), 300u);
  EXPECT_EQ(m_holder->pickColorCount(), 1u);

  // Removing a colour the table does not hold changes nothing.
  m_holder->removePickColor(ZNumber::numberWithInt(0x777777).get());
  commit();
  EXPECT_EQ(m_holder->pickColorCount(), 1u);
}

TEST_F(RenderersHolderTest, ValuesOfTheWrongClassChangeNothing) {
  m_manager->addRenderTree(tree('A'));
  setPickColor(5, 50);
  commit();
  m_manager->setProperty(m_holder, ZNumber::numberWithInt(3).get(), ZGLRenderersHolder::kKeyRenderTrees);
  m_manager->setProperty(m_holder, ZNumber::numberWithInt(3).get(), ZGLRenderersHolder::kKeyLookupColor);
  m_manager->setProperty(m_holder, nullptr, ZGLRenderersHolder::kKeyLookupColor);
  commit();
  EXPECT_EQ(holderNames(), "A");
  EXPECT_EQ(lookup(5), 50u);
}

}  // namespace
