// The single- and multiple-choice lists the settings editor opens.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings-ui/CYSettingsMultiSelectController.h"
#include "app/settings-ui/CYSettingsSelectController.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UIFormDriver.h"
#include "platform/UIKit/UINavigationItem.h"
#include "tests/support/UIDriver.h"

namespace {

ZSmartPtr<ZArray> strings(std::initializer_list<const char*> texts) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const char* text : texts) array->addObject(zString(text));
  return array;
}

// Records what the lists report.
class Listener final : public UIObject,
                       public MCYSettingsSelectControllerDelegate,
                       public MCYSettingsMultiSelectControllerDelegate {
 public:
  static constexpr char kClassName[] = "Listener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<Listener, UIObject, MCYSettingsSelectControllerDelegate,
                      MCYSettingsMultiSelectControllerDelegate>(this, name);
  }
  static ZSmartPtr<Listener> create() { return ZSmartPtr<Listener>(new Listener()); }

  void selectControllerSelectedValue(CYSettingsSelectController*, ZObject* value) override {
    m_picked.push_back(zUTF8(zCastBorrowed<ZString>(value)));
  }
  void selectControllerDidFinish(CYSettingsMultiSelectController*, ZArray* values) override {
    m_finished.push_back(ZSmartPtr<ZArray>(zCopyAs<ZArray>(values)));
  }

  std::vector<std::string> m_picked;
  std::vector<ZSmartPtr<ZArray>> m_finished;

 private:
  Listener() = default;
};

class ChoiceListTest : public testing::Test {
 protected:
  void SetUp() override {
    UIHostSettings phone = UIHostSettings::phone();
    phone.screenBounds = {0, 0, 320, 480};
    m_driver.emplace(phone);
  }
  void TearDown() override { m_driver.reset(); }

  std::vector<int64_t> checkedRows(UITableView* table) {
    std::vector<int64_t> rows;
    for (const UIFormSection& section : UIFormDriver(table).form()) {
      for (const UIFormRow& row : section.rows) {
        if (row.accessory == UITableViewCellAccessoryType::kCheckmark) rows.push_back(row.indexPath.row);
      }
    }
    return rows;
  }

  std::optional<UIDriver> m_driver;
  const ZSmartPtr<Listener> m_listener = Listener::create();
};

TEST_F(ChoiceListTest, AValueOutsideTheListChecksTheFirstRow) {
  ZSmartPtr<CYSettingsSelectController> list = CYSettingsSelectController::create(
      zString("Type").get(), zString("serverType").get(), strings({"serverType.auto", "no.label"}).get(), nullptr,
      ZArray::kNotFound, true);
  m_driver->show(list.get());
  EXPECT_EQ(zUTF8(list->key().get()), "serverType");
  EXPECT_EQ(list->tableView()->style(), UITableViewStyle::kGrouped);
  EXPECT_EQ(checkedRows(list->tableView()), std::vector<int64_t>{0});
  const std::vector<UIFormSection> form = UIFormDriver(list->tableView()).form();
  ASSERT_EQ(form.size(), 1u);
  ASSERT_EQ(form[0].rows.size(), 2u);
  // Without titles a value shows as its label, or as itself.
  EXPECT_EQ(form[0].rows[0].title, "Autodetect");
  EXPECT_EQ(form[0].rows[1].title, "no.label");
  EXPECT_EQ(form[0].rows[0].cellClass, "CYTransparentCell");
}

TEST_F(ChoiceListTest, EveryTapIsReportedAndOneRowStaysChecked) {
  ZSmartPtr<CYSettingsSelectController> list =
      CYSettingsSelectController::create(zString("Depth").get(), zString("bpp").get(), strings({"8", "16", "32"}).get(),
                                         strings({"256 colours", "Thousands", "Millions"}).get(), 1, false);
  list->setDelegate(m_listener.get());
  m_driver->show(list.get());
  EXPECT_EQ(list->tableView()->style(), UITableViewStyle::kPlain);
  EXPECT_EQ(UIFormDriver(list->tableView()).row({0, 2}).title, "Millions");
  EXPECT_EQ(checkedRows(list->tableView()), std::vector<int64_t>{1});
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 0}));
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 2}));
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 2}));
  EXPECT_EQ(m_listener->m_picked, (std::vector<std::string>{"8", "32", "32"}));
  EXPECT_EQ(checkedRows(list->tableView()), std::vector<int64_t>{2});
  EXPECT_EQ(list->selectedIndex(), 2u);
}

ZSmartPtr<ZArray> entries(std::initializer_list<std::pair<const char*, bool>> list) {
  ZSmartPtr<ZMutableArray> made = ZMutableArray::create();
  for (const auto& [id, on] : list)
    made->addObject(ZArray::createWithObjects(zString(id), ZNumber::numberWithBool(on)));
  return made;
}

class MultiChoiceTest : public ChoiceListTest {
 protected:
  ZSmartPtr<CYSettingsMultiSelectController> open(ZArray* values) {
    ZSmartPtr<CYSettingsMultiSelectController> list =
        CYSettingsMultiSelectController::create(zString("Preferred Encodings").get(), values);
    list->setDelegate(m_listener.get());
    m_driver->show(list.get());
    return list;
  }
  bool tapDone(CYSettingsMultiSelectController* list) {
    UIBarButtonItem* done = list->navigationItem()->rightBarButtonItem();
    return done && done->systemItem() == kUIBarButtonSystemItemDone && done->sendAction();
  }

  const ZSmartPtr<ZArray> m_given = entries({{"zlib", true}, {"tight", false}, {"raw", true}});
};

TEST_F(MultiChoiceTest, DoneWithoutChangesReportsTheListGiven) {
  ZSmartPtr<CYSettingsMultiSelectController> list = open(m_given.get());
  EXPECT_TRUE(list->tableView()->isEditing());
  const UIFormRow first = UIFormDriver(list->tableView()).row({0, 0});
  EXPECT_TRUE(first.showsReorderControl);
  EXPECT_TRUE(first.switchOn);
  EXPECT_EQ(first.selectionStyle, UITableViewCellSelectionStyle::kNone);
  EXPECT_EQ(first.indentationLevel, 0);
  ASSERT_TRUE(tapDone(list.get()));
  ASSERT_TRUE(tapDone(list.get()));
  ASSERT_EQ(m_listener->m_finished.size(), 2u);
  EXPECT_TRUE(m_listener->m_finished[0]->isEqual(m_given.get()));
}

TEST_F(MultiChoiceTest, ASwitchChangesTheEntryOfTheRowItIsOnNow) {
  ZSmartPtr<CYSettingsMultiSelectController> list = open(m_given.get());
  UIFormDriver driver(list->tableView());
  ASSERT_TRUE(driver.moveRow({0, 0}, {0, 2}));
  // "tight" is first now; its switch is turned on.
  ASSERT_TRUE(driver.toggleSwitch({0, 0}));
  ASSERT_TRUE(tapDone(list.get()));
  EXPECT_TRUE(m_listener->m_finished.back()->isEqual(entries({{"tight", true}, {"raw", true}, {"zlib", true}}).get()));
  // The caller's list is untouched.
  EXPECT_TRUE(m_given->isEqual(entries({{"zlib", true}, {"tight", false}, {"raw", true}}).get()));
}

TEST_F(MultiChoiceTest, OffAndOnAgainGivesTheEntryBack) {
  ZSmartPtr<CYSettingsMultiSelectController> list = open(m_given.get());
  UIFormDriver driver(list->tableView());
  ASSERT_TRUE(driver.toggleSwitch({0, 2}));
  ASSERT_TRUE(driver.toggleSwitch({0, 2}));
  ASSERT_TRUE(tapDone(list.get()));
  EXPECT_TRUE(m_listener->m_finished.back()->isEqual(m_given.get()));
}

TEST_F(MultiChoiceTest, AnEmptyListShowsNoRowsAndReportsNone) {
  ZSmartPtr<CYSettingsMultiSelectController> list = open(ZArray::create().get());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
  ASSERT_TRUE(tapDone(list.get()));
  ASSERT_EQ(m_listener->m_finished.size(), 1u);
  EXPECT_EQ(m_listener->m_finished[0]->count(), 0u);
}

}  // namespace
