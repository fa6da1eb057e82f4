// Random sequences of saves, edits, deletions, group moves, group reloads
// and restarts, checked after every step against a plain model of what the
// list and its files must hold.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "foundation/ZPropertyList.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"

namespace serverlist_test {
namespace {

constexpr int kSequences = 80;
constexpr int kSteps = 25;
const std::vector<std::string> kUIDs = {"M0", "M1", "M2", "M3", "M4", "M5"};
const std::vector<std::string> kGroups = {"G1", "G2", "G3"};

struct Computer {
  std::string name;
  std::string address;
  std::set<std::string> groups;
  bool operator==(const Computer&) const = default;
};

using Model = std::map<std::string, Computer>;

std::set<std::string> groupsOf(CYCommonSettings* record) {
  std::set<std::string> groups;
  ZSmartPtr<ZArray> categories = record->categories();
  for (uint64_t index = 0; index < categories->count(); ++index) {
    groups.insert(text(categories->objectAtIndexAs<ZString>(index).get()));
  }
  return groups;
}

Computer computerOf(RFBServerSettings* record) {
  return {text(record->name().get()), text(record->address().get()), groupsOf(record)};
}

Model listed(CYServerList* list) {
  Model held;
  ZSmartPtr<ZMutableArray> servers = list->servers();
  for (uint64_t index = 0; index < servers->count(); ++index) {
    auto* record = servers->objectAtIndexAs<RFBServerSettings>(index).get();
    held[text(record->serverUid().get())] = computerOf(record);
  }
  return held;
}

Model filed(const AppHarness& app) {
  Model stored;
  for (const std::string& name : namesIn(app.servers())) {
    const std::string bytes = fileBytes(app.servers() + "/" + name);
    ZSmartPtr<ZDictionary> synced = zCast<ZDictionary>(ZPropertyList::readBinaryData(data(bytes).get()));
    if (!synced) continue;
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithStoredParts(synced.get(), nullptr);
    const std::string uid = text(record->serverUid().get());
    EXPECT_EQ(name, uid + ".cyserver");
    stored[uid] = computerOf(record.get());
  }
  return stored;
}

ZSmartPtr<ZArray> groupArray(const std::set<std::string>& groups) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const std::string& group : groups) array->addObject(str(group).get());
  return array;
}

class Sequence {
 public:
  Sequence(AppHarness& app, uint32_t seed) : m_app(app), m_random(seed) { m_list = app.start(); }

  void step() {
    const std::string uid = pick(kUIDs);
    switch (m_random() % 6) {
      case 0:
      case 1: save(uid); break;
      case 2: remove(uid); break;
      case 3: move(uid); break;
      case 4: m_list->loadGroups(); break;
      case 5:
        m_app.stop();
        m_list = m_app.start();
        break;
    }
  }

  void check(int index) {
    SCOPED_TRACE("after step " + std::to_string(index));
    EXPECT_EQ(listed(m_list), m_model);
    EXPECT_EQ(filed(m_app), m_model);
  }

 private:
  const std::string& pick(const std::vector<std::string>& from) { return from[m_random() % from.size()]; }

  std::set<std::string> someGroups() {
    std::set<std::string> groups;
    for (const std::string& group : kGroups) {
      if (m_random() % 2) groups.insert(group);
    }
    return groups;
  }

  // A new computer, or an edited copy of the held one.
  void save(const std::string& uid) {
    ZSmartPtr<RFBServerSettings> record;
    if (ZSmartPtr<CYCommonSettings> held = m_list->serverWithUID(str(uid).get())) {
      record = zCast<RFBServerSettings>(held->copy());
    } else {
      record = vnc(m_list, uid);
    }
    Computer wanted{"name" + std::to_string(m_random() % 4), "host" + std::to_string(m_random() % 4) + ".local",
                    someGroups()};
    record->setName(str(wanted.name).get());
    record->setAddress(str(wanted.address).get());
    record->setCategories(groupArray(wanted.groups).get());
    m_list->saveServerSettings(record.get());
    m_model[uid] = wanted;
  }

  void remove(const std::string& uid) {
    m_list->deleteServer(str(uid).get());
    m_model.erase(uid);
  }

  void move(const std::string& uid) {
    const std::set<std::string> groups = someGroups();
    m_list->setServerGroup(groupArray(groups).get(), str(uid).get(), true);
    auto found = m_model.find(uid);
    if (found != m_model.end()) found->second.groups = groups;
  }

  AppHarness& m_app;
  std::mt19937 m_random;
  CYServerList* m_list = nullptr;
  Model m_model;
};

TEST(ServerListModel, RandomSequencesKeepTheListAndItsFilesEqualToTheModel) {
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    const uint32_t seed = 0x5e4d0000u + static_cast<uint32_t>(sequence);
    SCOPED_TRACE("seed " + std::to_string(seed));
    AppHarness app;
    Sequence run(app, seed);
    for (int index = 0; index < kSteps; ++index) {
      run.step();
      run.check(index);
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace serverlist_test
