// The search indexer over an index of the test's own, which keeps the items
// it is given and completes each request when the test lets it.

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/CYAppIdentity.h"
#include "app/shell/CYSpotlightIndexer.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZResourceLoader.h"
#include "platform/CoreSpotlight/CSSearchableIndexNone.h"
#include "tests/browserneighbours/NeighboursWorld.h"

namespace neighbours_test {
namespace {

// The system's index: what it holds, the requests it got, and the
// completions it still owes, which the test hands back when it likes.
class FakeSearchIndex final : public CSSearchableIndex {
 public:
  static constexpr char kClassName[] = "FakeSearchIndex";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeSearchIndex, CSSearchableIndex>(this, name); }

  static FakeSearchIndex* shared() {
    return zCastBorrowed<FakeSearchIndex>(CSSearchableIndex::defaultSearchableIndex().get());
  }

  void reset() {
    available = true;
    held = false;
    items.clear();
    requests.clear();
    failures.clear();
    owed.clear();
  }

  bool isIndexingAvailable() override { return available; }
  void deleteAllSearchableItems(Completion completion) override {
    requests.push_back("delete");
    answer(std::move(completion), [this] { items.clear(); });
  }
  void indexSearchableItems(std::vector<CSSearchableItem> given, Completion completion) override {
    requests.push_back("add " + std::to_string(given.size()));
    answer(std::move(completion),
           [this, given = std::move(given)] { items.insert(items.end(), given.begin(), given.end()); });
  }

  // Completes the oldest request owed, on this thread.
  void completeOne() {
    ASSERT_FALSE(owed.empty());
    std::function<void()> next = std::move(owed.front());
    owed.pop_front();
    next();
  }

  bool available = true;
  // Requests wait for completeOne instead of completing at once.
  bool held = false;
  std::vector<CSSearchableItem> items;
  std::vector<std::string> requests;
  // Error codes of the next requests (0 succeeds).
  std::deque<int32_t> failures;
  std::deque<std::function<void()>> owed;

 private:
  template <class Change>
  void answer(Completion completion, Change change) {
    const int32_t error = failures.empty() ? 0 : failures.front();
    if (!failures.empty()) failures.pop_front();
    auto run = [completion = std::move(completion), change = std::move(change), error] {
      if (error == 0) change();
      completion(error);
    };
    if (held) {
      owed.push_back(std::move(run));
    } else {
      run();
    }
  }
};

const ZClassRegistration<FakeSearchIndex> s_index(CSSearchableIndex::kClassName, 0);

// The bundle: the four system pictures under one folder.
class FakeBundle final : public ZResourceLoader {
 public:
  static constexpr char kClassName[] = "FakeBundle";
  ZClassName className() const override { return kClassName; }
  ZSmartPtr<ZString> pathForResource(const ZString* name) override {
    const std::string text = zUTF8(name);
    if (text.rfind("icon_calyra_search_", 0) != 0) return nullptr;
    return zString("/bundle/" + text);
  }
};

const ZClassRegistration<FakeBundle> s_bundle(ZResourceLoader::kClassName, 0);

class SpotlightIndexerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index()->reset();
    m_indexer = CYSpotlightIndexer::create(m_world.list());
  }
  void TearDown() override { index()->reset(); }

  static FakeSearchIndex* index() { return FakeSearchIndex::shared(); }
  std::vector<std::string> takeRequests() { return std::exchange(index()->requests, {}); }
  std::vector<std::string> identifiers() const {
    std::vector<std::string> out;
    for (const CSSearchableItem& item : index()->items) out.push_back(item.uniqueIdentifier);
    return out;
  }
  void advance(double seconds) { m_world.driver().advance(seconds); }

  NeighboursWorld m_world;
  ZSmartPtr<CYSpotlightIndexer> m_indexer;
};

TEST_F(SpotlightIndexerTest, TheTestsIndexIsTheDefaultOne) { ASSERT_NE(index(), nullptr); }

TEST_F(SpotlightIndexerTest, TenChangesWithinASecondMakeOneReindexTwoSecondsAfterTheLast) {
  m_world.storeRecord("connectionTypeVNC", "U1", "Office");
  for (int i = 0; i < 10; ++i) {
    m_indexer->scheduleReindex();
    advance(0.1);
  }
  EXPECT_TRUE(m_indexer->needsIndexing());
  advance(1.85);
  EXPECT_TRUE(takeRequests().empty());
  advance(0.1);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete", "add 1"}));
  EXPECT_FALSE(m_indexer->needsIndexing());
  advance(10);
  EXPECT_TRUE(takeRequests().empty());
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"U1"}));
}

TEST_F(SpotlightIndexerTest, EachStoredComputerIsOneItemInListOrder) {
  ZSmartPtr<RFBServerSettings> office = m_world.storeRecord("connectionTypeVNC", "U1", "Office", "10.0.0.1");
  m_world.storeRecord("connectionTypeRDP", "U2", "Lab", "lab.example");
  m_indexer->reindex();
  advance(0.1);
  ASSERT_EQ(identifiers(), (std::vector<std::string>{"U1", "U2"}));
  const CSSearchableItem& first = index()->items[0];
  EXPECT_EQ(first.domainIdentifier, "");
  EXPECT_EQ(first.attributeSet.contentType, cyStoredComputerContentType());
  EXPECT_EQ(first.attributeSet.title, "Office");
  EXPECT_EQ(first.attributeSet.contentDescription,
            zUTF8(office->protocolSummaryText().get()) + ", " + zUTF8(office->agentAddressText().get()));
  EXPECT_NE(first.attributeSet.contentDescription.find("10.0.0.1"), std::string::npos);
  EXPECT_EQ(first.attributeSet.creator, "Calyra");
  EXPECT_EQ(index()->items[1].attributeSet.title, "Lab");
  EXPECT_EQ(index()->items[1].attributeSet.thumbnailURL, "file:///bundle/icon_calyra_search_win.png");
}

TEST_F(SpotlightIndexerTest, TheThumbnailFollowsTheComputersSystem) {
  const std::vector<std::pair<const char*, const char*>> cases = {{"windows", "icon_calyra_search_win.png"},
                                                                  {"macosx", "icon_calyra_search_apple.png"},
                                                                  {"linux", "icon_calyra_search_linux.png"},
                                                                  {"other", "icon_calyra_search_unknown.png"}};
  int n = 0;
  for (const auto& [os, picture] : cases) {
    const std::string uid = "U" + std::to_string(++n);
    ZSmartPtr<RFBServerSettings> record = m_world.storeRecord("connectionTypeVNC", uid.c_str(), os);
    record->setObjectForKey(zString(os).get(), zString("hostOS").get());
    EXPECT_EQ(CYSpotlightIndexer::thumbnailNameForOS(os), picture);
  }
  EXPECT_EQ(CYSpotlightIndexer::thumbnailNameForOS("beos"), "icon_calyra_search_unknown.png");
  m_indexer->reindex();
  advance(0.1);
  ASSERT_EQ(index()->items.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(index()->items[i].attributeSet.thumbnailURL, std::string("file:///bundle/") + cases[i].second)
        << cases[i].first;
  }
}

TEST_F(SpotlightIndexerTest, WithNoStoredComputersTheIndexEndsUpEmpty) {
  index()->items.push_back({"GONE", "", {}});
  m_indexer->reindex();
  advance(0.1);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete", "add 0"}));
  EXPECT_TRUE(index()->items.empty());
}

TEST_F(SpotlightIndexerTest, AChangeDuringARunBringsASecondRunAfterIt) {
  m_world.storeRecord("connectionTypeVNC", "U1", "Office");
  index()->held = true;
  m_indexer->reindex();
  EXPECT_FALSE(m_indexer->needsIndexing());
  m_world.storeRecord("connectionTypeVNC", "U2", "Lab");
  m_indexer->scheduleReindex();
  index()->completeOne();
  advance(0.1);
  index()->completeOne();
  advance(0.1);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete", "add 1"}));
  index()->held = false;
  advance(2.1);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete", "add 2"}));
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"U1", "U2"}));
  advance(10);
  EXPECT_TRUE(takeRequests().empty());
}

TEST_F(SpotlightIndexerTest, AFailedRunIsRetriedEveryTwoSecondsUntilOneSucceeds) {
  m_world.storeRecord("connectionTypeVNC", "U1", "Office");
  // The first deletion fails; then the first addition.
  index()->failures = {-5, 0, -6};
  m_indexer->reindex();
  advance(0.1);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete"}));
  EXPECT_TRUE(m_indexer->needsIndexing());
  advance(2);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete", "add 1"}));
  EXPECT_TRUE(index()->items.empty());
  advance(2);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete", "add 1"}));
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"U1"}));
  advance(10);
  EXPECT_TRUE(takeRequests().empty());
}

TEST_F(SpotlightIndexerTest, WithoutIndexingEveryRequestIsIgnored) {
  index()->available = false;
  EXPECT_FALSE(m_indexer->isIndexingAvailable());
  m_indexer->scheduleReindex();
  EXPECT_FALSE(m_indexer->needsIndexing());
  advance(10);
  EXPECT_TRUE(takeRequests().empty());
}

TEST_F(SpotlightIndexerTest, NothingRunsOnceTheIndexerHasGone) {
  m_indexer->scheduleReindex();
  m_indexer = nullptr;
  advance(10);
  EXPECT_TRUE(takeRequests().empty());

  m_indexer = CYSpotlightIndexer::create(m_world.list());
  index()->held = true;
  m_indexer->reindex();
  m_indexer = nullptr;
  index()->completeOne();
  advance(10);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete"}));
}

// The index answers on a thread of its own; the rest of the run still
// happens on the main loop.
TEST_F(SpotlightIndexerTest, CompletionsFromAnotherThreadGoOnOnTheMainLoop) {
  m_world.storeRecord("connectionTypeVNC", "U1", "Office");
  index()->held = true;
  m_indexer->reindex();
  std::thread([] { index()->completeOne(); }).join();
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"delete"}));
  advance(0.1);
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"add 1"}));
  std::thread([] { index()->completeOne(); }).join();
  advance(0.1);
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"U1"}));
  EXPECT_FALSE(m_indexer->needsIndexing());
}

TEST(SearchIndexStandInTest, NothingAnswersSoIndexingIsNotAvailable) {
  const ZSmartPtr<CSSearchableIndexNone> none = zNew<CSSearchableIndexNone>();
  EXPECT_FALSE(none->isIndexingAvailable());
  std::vector<int32_t> errors;
  none->deleteAllSearchableItems([&](int32_t error) { errors.push_back(error); });
  none->indexSearchableItems({{"U1", "", {}}}, [&](int32_t error) { errors.push_back(error); });
  EXPECT_EQ(errors,
            (std::vector<int32_t>{CSSearchableIndex::kErrorNotAvailable, CSSearchableIndex::kErrorNotAvailable}));
}

}  // namespace
}  // namespace neighbours_test
