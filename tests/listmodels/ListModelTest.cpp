// Two scenes' list models over the one server list: their views follow the
// groups, the server list's scanner events become the models' own events
// naming the view (those of the cloud computer list and of scanners without
// a view are dropped), sort and search changes announce only what changed,
// and a model that is gone is never called.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/CYServerListView.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/TestServerList.h"

namespace {

PrivateXDGFolders s_folders;

using test_doubles::FakeCloudScanner;
using test_doubles::FakeKeychain;

ZSmartPtr<ZString> str(const std::string& value) { return zString(value); }
std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }

// How a view is named in the event log: its scanner's uid.
std::string nameOf(CYNetScannerView* view) {
  ZSmartPtr<CYNetScanner> scanner = view ? view->scanner() : nullptr;
  return scanner ? text(scanner->uid().get()) : std::string("(no scanner)");
}

// Every event of one model, in order: "list", "view <uid>", "started <uid>",
// "stopped <uid>".
class EventLog {
 public:
  explicit EventLog(CYServerListView* model) : m_model(model) {
    model->m_scannerListUpdated.addSelector(this, [this](CYServerListView* sender) { note(sender, "list"); });
    model->m_viewUpdated.addSelector(
        this, [this](CYServerListView* sender, CYNetScannerView* view) { note(sender, "view " + nameOf(view)); });
    model->m_scanningStarted.addSelector(
        this, [this](CYServerListView* sender, CYNetScannerView* view) { note(sender, "started " + nameOf(view)); });
    model->m_scanningStopped.addSelector(
        this, [this](CYServerListView* sender, CYNetScannerView* view) { note(sender, "stopped " + nameOf(view)); });
  }
  ~EventLog() {
    if (!m_model) return;
    m_model->m_scannerListUpdated.removeTarget(this);
    m_model->m_viewUpdated.removeTarget(this);
    m_model->m_scanningStarted.removeTarget(this);
    m_model->m_scanningStopped.removeTarget(this);
  }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // The events since the last take.
  std::vector<std::string> take() { return std::exchange(m_events, {}); }

 private:
  void note(CYServerListView* sender, const std::string& event) {
    EXPECT_EQ(sender, m_model);
    m_events.push_back(event);
  }

  CYServerListView* m_model;
  std::vector<std::string> m_events;
};

std::vector<std::string> viewNames(CYServerListView* model) {
  std::vector<std::string> names;
  ZSmartPtr<ZMutableArray> views = model->views();
  for (uint64_t index = 0; index < views->count(); ++index) {
    names.push_back(nameOf(views->objectAtIndexAs<CYNetScannerView>(index).get()));
  }
  return names;
}

std::vector<std::string> shownNames(CYNetScannerView* view) {
  std::vector<std::string> names;
  ZSmartPtr<ZMutableArray> servers = view->servers();
  for (uint64_t index = 0; index < servers->count(); ++index) {
    names.push_back(text(servers->objectAtIndexAs<CYCommonSettings>(index)->name().get()));
  }
  return names;
}

class ListModels : public testing::Test {
 protected:
  void SetUp() override {
    FakeCloudScanner::install();
    FakeCloudScanner::reset();
    char pattern[] = "/tmp/calyra-listmodels-XXXXXX";
    m_root = mkdtemp(pattern);
    m_list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
    ASSERT_TRUE(m_list);
    test_doubles::initTestServerList(m_list.get(), m_root, "zo-diz");
    m_list->start();
    m_cloud = zCastBorrowed<FakeCloudScanner>(m_list->cloudScanner().get());
    ASSERT_NE(m_cloud, nullptr);
  }
  void TearDown() override {
    m_list.reset();
    std::filesystem::remove_all(m_root);
  }

  // What the group editor's apply does with new groups: each added to the
  // list, one list change, the groups file written.
  void applyGroups(const std::vector<std::string>& uids) {
    for (const std::string& uid : uids) {
      m_list->addScanner(CYNetScannerStored::create(m_list.get(), str(uid).get(), str("Group " + uid).get()).get());
    }
    m_list->m_listChanged.fire(m_list.get());
    m_list->saveGroups();
  }

  void store(const std::string& uid, const std::string& name, const std::string& address,
             const std::vector<std::string>& groups = {}) {
    test_doubles::storeVNCComputer(m_list.get(), uid, name, address, groups);
  }

  std::string localUID() const { return text(m_list->localScanner()->uid().get()); }
  static constexpr const char* kAll = CYServerList::kAllServersUID;

  std::string m_root;
  ZSmartPtr<CYServerList> m_list;
  FakeCloudScanner* m_cloud = nullptr;
};

TEST_F(ListModels, ViewsFollowTheGroupsWithTheLocalScannerLast) {
  applyGroups({"G1", "G2"});
  ZSmartPtr<CYServerListView> model = zNew<CYServerListView>(m_list.get());
  EXPECT_EQ(viewNames(model.get()), (std::vector<std::string>{kAll, "G1", "G2", localUID()}));
  EXPECT_EQ(model->sortMode(), 0);
  EXPECT_FALSE(model->isDescending());
  EXPECT_FALSE(model->searchText());
  ZSmartPtr<CYNetScannerView> local = model->viewForScanner(m_list->localScanner().get());
  ASSERT_TRUE(local);
  EXPECT_EQ(nameOf(local.get()), localUID());
  EXPECT_FALSE(model->viewForScanner(m_list->groupWithUID(str("G3").get()).get()));
}

TEST_F(ListModels, TwoWindowsRebuildOnceEachWhenAGroupIsAdded) {
  ZSmartPtr<CYServerListView> first = zNew<CYServerListView>(m_list.get());
  ZSmartPtr<CYServerListView> second = zNew<CYServerListView>(m_list.get());
  second->setSortMode(0, true);
  EventLog firstLog(first.get());
  EventLog secondLog(second.get());
  ZSmartPtr<CYNetScannerView> oldAll = first->viewForScanner(m_list->groupWithUID(str(kAll).get()).get());

  applyGroups({"G1", "G2"});
  EXPECT_EQ(firstLog.take(), std::vector<std::string>{"list"});
  EXPECT_EQ(secondLog.take(), std::vector<std::string>{"list"});
  for (CYServerListView* model : {first.get(), second.get()}) {
    EXPECT_EQ(viewNames(model), (std::vector<std::string>{kAll, "G1", "G2", localUID()}));
  }
  ZSmartPtr<CYNetScannerView> newAll = first->viewForScanner(m_list->groupWithUID(str(kAll).get()).get());
  EXPECT_NE(newAll.get(), oldAll.get());
  // Rebuilt views keep their window's sort mode.
  EXPECT_TRUE(second->views()->objectAtIndexAs<CYNetScannerView>(1)->isDescending());

  // A computer stored in a group: each window re-reads that group's view
  // and "All Computers", in its own order; a view from before the rebuild
  // no longer changes.
  store("S1", "beta", "b.lan", {"G1"});
  store("S2", "alpha", "a.lan", {"G1"});
  firstLog.take();
  secondLog.take();
  store("S3", "gamma", "c.lan", {"G2"});
  // The save also matches the local list again.
  const std::vector<std::string> updated = {"view " + std::string(kAll), "view G2", "view " + localUID()};
  EXPECT_EQ(firstLog.take(), updated);
  EXPECT_EQ(secondLog.take(), updated);
  EXPECT_EQ(shownNames(first->viewForScanner(m_list->groupWithUID(str("G1").get()).get()).get()),
            (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(shownNames(second->viewForScanner(m_list->groupWithUID(str(kAll).get()).get()).get()),
            (std::vector<std::string>{"gamma", "beta", "alpha"}));
  EXPECT_EQ(oldAll->servers()->count(), 0u);
}

TEST_F(ListModels, AGroupsReloadRebuildsBeforeAnyViewIsAnnounced) {
  applyGroups({"G1"});
  ZSmartPtr<CYServerListView> model = zNew<CYServerListView>(m_list.get());
  ZSmartPtr<CYNetScanner> removed = m_list->groupWithUID(str("G1").get());
  EventLog log(model.get());
  // The groups file now holds G2 only, as another installation wrote it.
  m_list->groups()->removeObjectAtIndex(1);
  m_list->addScanner(CYNetScannerStored::create(m_list.get(), str("G2").get(), str("Two").get()).get());
  m_list->saveGroups();
  m_list->loadStoredItems(true);
  std::vector<std::string> events = log.take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "list");
  EXPECT_EQ(std::count(events.begin(), events.end(), "list"), 1);
  EXPECT_EQ(viewNames(model.get()), (std::vector<std::string>{kAll, "G2", localUID()}));
  // The removed group's scanner has no view any more: its scans say nothing.
  m_list->scanStarted(removed.get());
  m_list->scanFinished(removed.get());
  EXPECT_TRUE(log.take().empty());
}

TEST_F(ListModels, ScansOfTheLocalScannerAndOfAGroupNameTheirViews) {
  ZSmartPtr<CYServerListView> model = zNew<CYServerListView>(m_list.get());
  EventLog log(model.get());
  CYNetScanner* local = m_list->localScanner().get();
  local->m_scanStartedCallback.fire(local);
  local->m_scanFinishedCallback.fire(local);
  const std::string id = localUID();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"started " + id, "view " + id, "view " + id, "stopped " + id}));

  ZSmartPtr<CYNetScanner> all = m_list->groupWithUID(str(kAll).get());
  all->m_scanStartedCallback.fire(all.get());
  all->m_scanFinishedCallback.fire(all.get());
  const std::string group = kAll;
  EXPECT_EQ(log.take(),
            (std::vector<std::string>{"started " + group, "view " + group, "view " + group, "stopped " + group}));
}

TEST_F(ListModels, TheCloudComputerListAndScannersWithoutAViewAreDropped) {
  ZSmartPtr<CYServerListView> model = zNew<CYServerListView>(m_list.get());
  EventLog log(model.get());
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(
      str("Office").get(), str(std::string("M1") + CYRecordDomains::kDefaultCloudDomainSuffix).get());
  m_cloud->fireServers(false, nullptr);
  m_cloud->fireServers(true, ZArray::createWithObject(info.get()).get());
  m_cloud->fireGroups(ZArray::create().get(), 0);
  for (const std::string& event : log.take()) {
    EXPECT_TRUE(event == "view " + std::string(kAll) || event == "view " + localUID()) << event;
  }
  EXPECT_EQ(shownNames(model->viewForScanner(m_list->groupWithUID(str(kAll).get()).get()).get()),
            std::vector<std::string>{"Office"});

  ZSmartPtr<CYNetScanner> stray = CYNetScannerStored::create(m_list.get(), str("never").get(), str("x").get());
  m_list->scanStarted(stray.get());
  m_list->scanResultsReceived(stray.get(), ZArray::create().get());
  m_list->scanFinished(stray.get());
  EXPECT_TRUE(log.take().empty());
}

TEST_F(ListModels, ASortModeChangeAnnouncesOnlyTheViewsWhoseOrderChanged) {
  applyGroups({"G1", "G2"});
  store("S1", "b", "10.0.0.1", {"G1"});
  store("S2", "a", "10.0.0.2", {"G1"});
  store("S3", "a", "10.0.0.3", {"G2"});
  ZSmartPtr<CYServerListView> model = zNew<CYServerListView>(m_list.get());
  EventLog log(model.get());
  model->setSortMode(0, false);
  EXPECT_TRUE(log.take().empty());
  // By address G1 turns round, G2 holds one computer and the local list
  // none; "All Computers" turns too.
  model->setSortMode(1, false);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"view " + std::string(kAll), "view G1"}));
  EXPECT_EQ(model->sortMode(), 1);
  model->setSortMode(1, false);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(ListModels, SearchTextIsTrimmedForEachViewAndKeptAsGivenForLaterViews) {
  store("S1", "abc", "x.lan");
  store("S2", "abd", "y.lan");
  ZSmartPtr<CYServerListView> model = zNew<CYServerListView>(m_list.get());
  ZSmartPtr<CYNetScannerView> all = model->viewForScanner(m_list->groupWithUID(str(kAll).get()).get());
  EventLog log(model.get());

  model->setSearchText(str(" abc").get());
  EXPECT_EQ(log.take(), (std::vector<std::string>{"view " + std::string(kAll), "view " + localUID()}));
  EXPECT_EQ(text(all->searchText().get()), "abc");
  EXPECT_EQ(text(model->searchText().get()), " abc");
  EXPECT_EQ(shownNames(all.get()), std::vector<std::string>{"abc"});

  model->setSearchTextForView(str("  abc \t").get(), all.get());
  EXPECT_TRUE(log.take().empty());
  model->setSearchTextForView(str("abd").get(), all.get());
  EXPECT_EQ(log.take(), std::vector<std::string>{"view " + std::string(kAll)});
  EXPECT_EQ(shownNames(all.get()), std::vector<std::string>{"abd"});

  // Views made by a rebuild get the kept text as it was given.
  applyGroups({"G1"});
  ZSmartPtr<CYNetScannerView> rebuilt = model->viewForScanner(m_list->groupWithUID(str(kAll).get()).get());
  EXPECT_EQ(text(rebuilt->searchText().get()), " abc");
  EXPECT_TRUE(shownNames(rebuilt.get()).empty());

  // A null text is the empty one.
  log.take();
  model->setSearchText(nullptr);
  EXPECT_EQ(shownNames(rebuilt.get()), (std::vector<std::string>{"abc", "abd"}));
  log.take();
  model->setSearchTextForView(nullptr, rebuilt.get());
  EXPECT_TRUE(log.take().empty());
}

TEST_F(ListModels, AModelThatIsGoneIsNeverCalled) {
  const uint64_t listeners = m_list->m_listChanged.count();
  ZSmartPtr<CYServerListView> model = zNew<CYServerListView>(m_list.get());
  int calls = 0;
  model->m_scannerListUpdated.addSelector(&calls, [&calls](CYServerListView*) { ++calls; });
  model->m_viewUpdated.addSelector(&calls, [&calls](CYServerListView*, CYNetScannerView*) { ++calls; });
  model.reset();
  EXPECT_EQ(m_list->m_listChanged.count(), listeners);
  applyGroups({"G1"});
  store("S1", "a", "a.lan", {"G1"});
  CYNetScanner* local = m_list->localScanner().get();
  local->m_scanStartedCallback.fire(local);
  local->m_scanFinishedCallback.fire(local);
  EXPECT_EQ(calls, 0);
}

TEST_F(ListModels, AWindowMayLetItsModelGoWhileItIsAnnouncingARebuild) {
  ZSmartPtr<CYServerListView> model = zNew<CYServerListView>(m_list.get());
  ZSmartPtr<CYServerListView> other = zNew<CYServerListView>(m_list.get());
  EventLog log(other.get());
  int calls = 0;
  model->m_scannerListUpdated.addSelector(&calls, [&](CYServerListView*) {
    ++calls;
    model.reset();
  });
  applyGroups({"G1"});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(model);
  EXPECT_EQ(log.take(), std::vector<std::string>{"list"});
  applyGroups({"G2"});
  EXPECT_EQ(calls, 1);
}

}  // namespace
