// How the editor cuts a form into sections and what it puts into the cell
// of each kind of row.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings-ui/CYSettingsCellContent.h"
#include "app/settings-ui/CYSettingsSections.h"
#include "tests/settings-ui/SettingsUITestSupport.h"

namespace settings_ui_test {
namespace {

ZSmartPtr<ZArray> strings(std::initializer_list<const char*> texts) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const char* text : texts) array->addObject(str(text));
  return array;
}

// An item of string fields, with optional lists.
ZSmartPtr<ZMutableDictionary> item(std::initializer_list<std::pair<const char*, const char*>> fields) {
  ZSmartPtr<ZMutableDictionary> made = ZMutableDictionary::create();
  for (const auto& [key, value] : fields) made->setObjectForKey(str(value), str(key));
  return made;
}

ZSmartPtr<ZMutableDictionary> header(const char* title) {
  return title ? item({{"type", "sectionHeader"}, {"value", title}}) : item({{"type", "sectionHeader"}});
}

std::string outline(const CYSettingsSections& sections) {
  std::string out;
  for (uint64_t s = 0; s < sections.sectionCount(); ++s) {
    out += "[" + textOf(sections.titleAt(s)) + "|" + textOf(sections.footerAt(s)) + "]";
    for (uint64_t r = 0; r < sections.rowCount(s); ++r) {
      out += " " + textOf(CYSettingsSections::keyID(sections.rowAt(s, r)));
    }
    out += "\n";
  }
  return out;
}

struct SectionCase {
  const char* name;
  Form form;
  const char* outline;
};

TEST(EditorSections, BuildsSectionsTitlesAndFooters) {
  const SectionCase cases[] = {
      {"two headers",
       [](ZMutableArray* items) {
         items->addObject(header("A"));
         items->addObject(str("a1"));
         items->addObject(str("a2"));
         items->addObject(header("B"));
         items->addObject(str("b1"));
       },
       "[A|(null)] a1 a2\n[B|(null)] b1\n"},
      {"hint as footer",
       [](ZMutableArray* items) {
         items->addObject(header("A"));
         items->addObject(str("a1"));
         items->addObject(header("B"));
         items->addObject(str("b1"));
         items->addObject(item({{"type", "hint"}, {"value", "Some hint"}, {"id", "Some hint"}}));
       },
       "[A|(null)] a1\n[B|Some hint] b1\n"},
      {"empty and absent titles",
       [](ZMutableArray* items) {
         items->addObject(header(""));
         items->addObject(str("a1"));
         items->addObject(header(nullptr));
         items->addObject(str("b1"));
       },
       "[(null)|(null)] a1\n[(null)|(null)] b1\n"},
      {"a header without rows leaves nothing, its hint neither",
       [](ZMutableArray* items) {
         items->addObject(header("Empty"));
         items->addObject(item({{"type", "hint"}, {"value", "lost"}}));
         items->addObject(header("B"));
         items->addObject(str("b1"));
       },
       "[B|(null)] b1\n"},
      {"rows before any header",
       [](ZMutableArray* items) {
         items->addObject(str("first"));
         items->addObject(header("B"));
         items->addObject(str("b1"));
       },
       "[(null)|(null)] first\n[B|(null)] b1\n"},
      {"dictionaries without a type are rows",
       [](ZMutableArray* items) {
         items->addObject(header("A"));
         items->addObject(item({{"id", "untyped"}}));
       },
       "[A|(null)] untyped\n"},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    CYSettingsSections sections;
    sections.build(FormModel::create(c.form).get(), nullptr, nullptr);
    EXPECT_EQ(outline(sections), c.outline);
  }
}

TEST(EditorSections, AnInPlaceChoiceBecomesOneRowPerValue) {
  auto form = [](ZMutableArray* items) {
    items->addObject(header("A"));
    ZSmartPtr<ZMutableDictionary> choice = item({{"type", "selectInPlace"}, {"id", "cyp.protocol"}});
    choice->setObjectForKey(strings({"1", "2", "3"}), str("values"));
    choice->setObjectForKey(strings({"One", "Two", "Three"}), str("friendlyValues"));
    items->addObject(choice);
  };
  CYSettingsSections sections;
  sections.build(FormModel::create(form).get(), nullptr, nullptr);
  ASSERT_EQ(sections.rowCount(0), 3u);
  const char* friendly[] = {"One", "Two", "Three"};
  for (uint64_t r = 0; r < 3; ++r) {
    ZDictionary* row = zCastBorrowed<ZDictionary>(sections.rowAt(0, r));
    ASSERT_TRUE(row);
    EXPECT_EQ(settings_test::entriesOf(row), (settings_test::Entries{{"id", "cyp.protocol"},
                                                                     {"type", "selectInPlaceItem"},
                                                                     {"value", std::to_string(r + 1)},
                                                                     {"friendlyValue", friendly[r]}}));
  }
}

TEST(EditorSections, RowTagsRoundTripForEverySectionAndRow) {
  for (int64_t section = 0; section < 1000; ++section) {
    for (int64_t row = 0; row < 1000; ++row) {
      const int64_t tag = CYSettingsSections::encodeTag(section, row);
      int64_t decodedRow = -1, decodedSection = -1;
      ASSERT_TRUE(CYSettingsSections::decodeTag(tag, &decodedRow, &decodedSection));
      ASSERT_EQ(decodedSection, section);
      ASSERT_EQ(decodedRow, row);
    }
  }
  EXPECT_EQ(CYSettingsSections::encodeTag(2, 4), 2005);
  int64_t row = -1, section = -1;
  EXPECT_FALSE(CYSettingsSections::decodeTag(0, &row, &section));
  EXPECT_EQ(row, -1);
}

TEST(EditorCells, SelectDisplayText) {
  ZSmartPtr<ZArray> values = strings({"a", "b"});
  ZSmartPtr<ZArray> friendly = strings({"Alpha", "serverType.auto"});
  ZSmartPtr<ZArray> none = ZArray::create();
  ZSmartPtr<ZArray> shortFriendly = strings({"Alpha"});
  struct Case {
    const char* name;
    ZArray* values;
    ZArray* friendly;
    ZSmartPtr<ZObject> value;
    const char* shown;
  };
  const Case cases[] = {
      {"friendly text of the value, translated", values.get(), friendly.get(), str("b"), "Autodetect"},
      {"a value outside the list shows the first", values.get(), friendly.get(), str("c"), "Alpha"},
      {"no value shows the first", values.get(), friendly.get(), nullptr, "Alpha"},
      {"no friendly texts: the value translated", values.get(), nullptr, str("serverType.auto"), "Autodetect"},
      {"an empty friendly list: the value itself", values.get(), none.get(), str("b"), "b"},
      {"a value that is no text shows nothing", values.get(), nullptr, ZNumber::numberWithInt(3), "(null)"},
      {"friendly texts short of the values show nothing", values.get(), shortFriendly.get(), str("b"), "(null)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOf(cySelectDisplayText(c.values, c.friendly, c.value.get())), c.shown) << c.name;
  }
}

ZSmartPtr<ZArray> pairs(std::initializer_list<std::pair<const char*, bool>> entries) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const auto& [name, on] : entries) {
    list->addObject(ZArray::createWithObjects(str(name), ZNumber::numberWithBool(on)));
  }
  return list;
}

TEST(EditorCells, MultiselectJoinsTheEnabledLabels) {
  EXPECT_EQ(textOf(cyMultiselectDisplayText(pairs({{"vnc", true}, {"rdp", false}, {"ssh", true}}).get())),
            textOf(CYSettingsSections::translateKey(str("vnc").get())) + ", " +
                textOf(CYSettingsSections::translateKey(str("ssh").get())));
  EXPECT_EQ(textOf(cyMultiselectDisplayText(pairs({{"rdp", false}}).get())), "");
  EXPECT_EQ(textOf(cyMultiselectDisplayText(nullptr)), "");
}

class EditorCellTest : public EditorFixture {
 protected:
  CYSettingsCellContent cellOf(ZObject* row, int64_t section = 0, int64_t index = 0, bool dark = false) {
    return cySettingsCellContent(m_model.get(), m_list.get(), row, section, index, dark);
  }
  CYSettingsCellContent cellOf(ZDictionary* row, ZObject* value) {
    m_model->set("key", value);
    return cellOf(row);
  }

  const ZSmartPtr<FormModel> m_model = FormModel::create();
};

TEST_F(EditorCellTest, GroupsRowShowsNamesOrNone) {
  ZSmartPtr<ZMutableDictionary> row = item({{"type", "serverListCategories"}, {"id", "key"}});
  EXPECT_EQ(textOf(cellOf(row.get(), strings({kGroupA, kGroupB}).get()).detail), "Office, Lab");
  EXPECT_EQ(textOf(cellOf(row.get(), strings({}).get()).detail), "<None>");
  EXPECT_EQ(textOf(cellOf(row.get(), strings({"__allServers__"}).get()).detail), "<None>");
  EXPECT_EQ(textOf(cellOf(row.get(), nullptr).detail), "<None>");
  EXPECT_EQ(cellOf(row.get(), nullptr).accessory, CYCellAccessory::kDisclosureIndicator);

  ZSmartPtr<ZMutableDictionary> one = item({{"type", "serverListCategory"}, {"id", "key"}});
  EXPECT_EQ(textOf(cellOf(one.get(), str(kGroupB).get()).detail), "Lab");
  // A uid that names no group shows nothing.
  EXPECT_EQ(textOf(cellOf(one.get(), str("gone").get()).detail), "");
}

TEST_F(EditorCellTest, ReferencedItemsShowTheirTitlesOrNone) {
  struct Case {
    const char* type;
    ZSmartPtr<ZString> uid;
    const char* shown;
  };
  const Case cases[] = {
      {"sshServer", m_sshServer->uid(), "ops@jump.example"},
      {"rdGatewayUID", m_gateway->uid(), "gw.example"},
      {"commonCredentialUID", m_credential->uid(), "Admin login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ZSmartPtr<ZMutableDictionary> row = item({{"type", c.type}, {"id", "key"}});
    const CYSettingsCellContent shown = cellOf(row.get(), c.uid.get());
    EXPECT_EQ(textOf(shown.detail), c.shown);
    EXPECT_EQ(shown.accessory, CYCellAccessory::kDisclosureIndicator);
    EXPECT_EQ(shown.selection, CYCellSelection::kBlue);
    EXPECT_EQ(textOf(cellOf(row.get(), str("no-such-uid").get()).detail), "None");
    EXPECT_EQ(textOf(cellOf(row.get(), nullptr).detail), "None");
    row->setObjectForKey(ZNumber::trueNumber(), str("isDisabled"));
    const CYSettingsCellContent disabled = cellOf(row.get(), c.uid.get());
    EXPECT_EQ(disabled.accessory, CYCellAccessory::kNone);
    EXPECT_EQ(disabled.selection, CYCellSelection::kNone);
  }
}

TEST_F(EditorCellTest, ValuesOfTheWrongKindShowAsNone) {
  ZSmartPtr<ZMutableDictionary> toggle = item({{"type", "bool"}, {"id", "key"}});
  EXPECT_FALSE(cellOf(toggle.get(), str("1").get()).switchOn);
  EXPECT_TRUE(cellOf(toggle.get(), ZNumber::trueNumber().get()).switchOn);
  ZSmartPtr<ZMutableDictionary> field = item({{"type", "string"}, {"id", "key"}});
  EXPECT_EQ(textOf(cellOf(field.get(), ZNumber::numberWithInt(5).get()).text), "");
  ZSmartPtr<ZMutableDictionary> number = item({{"type", "int"}, {"id", "key"}, {"promptValue", "promptPort"}});
  const CYSettingsCellContent port = cellOf(number.get(), ZNumber::numberWithInt(5900).get());
  EXPECT_EQ(textOf(port.text), "5900");
  EXPECT_EQ(port.keyboard, CYCellKeyboard::kNumbersAndPunctuation);
  const CYSettingsCellContent empty = cellOf(number.get(), str("5900").get());
  EXPECT_EQ(textOf(empty.text), "");
  EXPECT_EQ(textOf(empty.placeholder), textOf(CYSettingsSections::translateKey(str("promptPort").get())));
}

TEST_F(EditorCellTest, ChoicesWithOneValueOrDisabledOpenNothing) {
  ZSmartPtr<ZMutableDictionary> choice = item({{"type", "select"}, {"id", "key"}});
  choice->setObjectForKey(strings({"a", "b"}), str("values"));
  choice->setObjectForKey(strings({"Alpha", "Beta"}), str("friendlyValues"));
  const CYSettingsCellContent two = cellOf(choice.get(), str("b").get());
  EXPECT_EQ(textOf(two.detail), "Beta");
  EXPECT_EQ(two.accessory, CYCellAccessory::kDisclosureIndicator);
  EXPECT_EQ(two.selection, CYCellSelection::kDefault);
  choice->setObjectForKey(strings({"a"}), str("values"));
  EXPECT_EQ(cellOf(choice.get(), str("a").get()).accessory, CYCellAccessory::kNone);
  EXPECT_EQ(cellOf(choice.get(), str("a").get()).selection, CYCellSelection::kNone);
}

TEST_F(EditorCellTest, ButtonsPickTheirIconAndColour) {
  ZSmartPtr<ZMutableDictionary> button =
      item({{"type", "button"}, {"id", "disconnect"}, {"icon", "icon_calyra_blue"}, {"icon_dark", "icon_dark"}});
  EXPECT_EQ(textOf(cellOf(button.get(), 0, 0, false).imageName), "icon_calyra_blue");
  EXPECT_EQ(textOf(cellOf(button.get(), 0, 0, true).imageName), "icon_dark");
  EXPECT_STREQ(cellOf(button.get()).reuseIdentifier, "buttonCell");
  button->setObjectForKey(ZNumber::trueNumber(), str("isDestructive"));
  button->removeObjectForKey(str("icon_dark").get());
  const CYSettingsCellContent destructive = cellOf(button.get(), 0, 0, true);
  EXPECT_STREQ(destructive.reuseIdentifier, "destButCell");
  EXPECT_TRUE(destructive.titleIsDestructive);
  EXPECT_EQ(textOf(destructive.imageName), "icon_calyra_blue");
}

TEST_F(EditorCellTest, InPlaceChoicesCheckTheCurrentValue) {
  m_model->set("cyp.protocol", str("2").get());
  ZSmartPtr<ZMutableDictionary> chosen =
      item({{"type", "selectInPlaceItem"}, {"id", "cyp.protocol"}, {"value", "2"}, {"friendlyValue", "Two"}});
  ZSmartPtr<ZMutableDictionary> other = item({{"type", "selectInPlaceItem"}, {"id", "cyp.protocol"}, {"value", "1"}});
  EXPECT_EQ(cellOf(chosen.get()).accessory, CYCellAccessory::kCheckmark);
  EXPECT_EQ(textOf(cellOf(chosen.get()).title), "Two");
  EXPECT_EQ(cellOf(other.get()).accessory, CYCellAccessory::kNone);
  EXPECT_EQ(textOf(cellOf(other.get()).title), "1");
}

TEST_F(EditorCellTest, PrivateKeysShowOnlyWhetherOneIsSet) {
  ZSmartPtr<ZMutableDictionary> key = item({{"type", "privatekey"}, {"id", "key"}});
  EXPECT_EQ(textOf(cellOf(key.get(), ZData::createWithBytes("k", 1).get()).detail), "<set>");
  EXPECT_EQ(textOf(cellOf(key.get(), nullptr).detail), "");
}

TEST_F(EditorCellTest, ControlsCarryTheirRowTag) {
  for (const char* type : {"bool", "string", "password", "ipaddress", "multiline", "int", "range"}) {
    ZSmartPtr<ZMutableDictionary> row = item({{"type", type}, {"id", "key"}});
    EXPECT_EQ(cellOf(row.get(), 2, 4).tag, 2005) << type;
  }
  ZSmartPtr<ZMutableDictionary> choice = item({{"type", "select"}, {"id", "key"}});
  EXPECT_EQ(cellOf(choice.get(), 2, 4).tag, 0);
}

}  // namespace
}  // namespace settings_ui_test
