#include "app/settings/CYSettingsTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::dictionaryOf;
using settings_test::Entries;
using settings_test::str;
using settings_test::textOf;

using Form = std::function<void(ZMutableArray* items)>;

// A model whose form, key descriptions and validation errors a test sets.
class FormModel : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "FormModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FormModel, CYSettingsModel>(this, name); }

  static ZSmartPtr<FormModel> create(Form form) { return ZSmartPtr<FormModel>(new FormModel(std::move(form))); }

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override { return m_values->objectForKey(key); }
  int32_t setObjectForKey(ZObject* value, const ZString* key) override {
    m_values->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
    return 0;
  }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary*) override {
    ++m_builds;
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    m_form(items.get());
    return items;
  }
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override {
    auto found = m_descriptions.find(textOf(key));
    if (found == m_descriptions.end()) return nullptr;
    return zMutableCopyAs<ZMutableDictionary>(found->second.get());
  }
  ZSmartPtr<ZMutableArray> validate() override {
    ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
    for (const auto& [key, message] : m_errors)
      addValidationError(errors.get(), this, str(key).get(), str(message).get());
    return errors;
  }

  void set(const char* key, ZObject* value) { setObjectForKey(value, str(key).get()); }
  void set(const char* key, const char* text) { set(key, str(text).get()); }
  ZSmartPtr<ZObject> get(const char* key) { return objectForKey(str(key).get()); }
  void describe(const char* key, ZSmartPtr<ZDictionary> description) { m_descriptions[key] = std::move(description); }

  std::vector<std::pair<std::string, std::string>> m_errors;
  int m_builds = 0;

 private:
  explicit FormModel(Form form) : m_form(std::move(form)) {}

  Form m_form;
  ZSmartPtr<ZMutableDictionary> m_values = ZMutableDictionary::create();
  std::map<std::string, ZSmartPtr<ZDictionary>> m_descriptions;
};

ZSmartPtr<ZArray> strings(std::initializer_list<const char*> texts) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const char* text : texts) array->addObject(str(text));
  return array;
}

// An item dictionary of string fields, with optional "values" and
// "friendlyValues".
ZSmartPtr<ZMutableDictionary> item(const Entries& fields, ZSmartPtr<ZArray> values = nullptr,
                                   ZSmartPtr<ZArray> friendly = nullptr) {
  ZSmartPtr<ZMutableDictionary> result = dictionaryOf(fields);
  if (values) result->setObjectForKey(values, str("values"));
  if (friendly) result->setObjectForKey(friendly, str("friendlyValues"));
  return result;
}

// The item with the flags set to the shared true number.
ZSmartPtr<ZMutableDictionary> flagged(ZSmartPtr<ZMutableDictionary> item, std::initializer_list<const char*> flags) {
  for (const char* flag : flags) item->setObjectForKey(ZNumber::trueNumber(), str(flag));
  return item;
}

void header(ZMutableArray* items, const char* title) {
  CYSettingsModelBuilder::addSectionHeader(items, title ? str(title).get() : nullptr, 0);
}
void hint(ZMutableArray* items, const char* text) { CYSettingsModelBuilder::addHint(items, str(text).get()); }
void key(ZMutableArray* items, const char* name) { items->addObject(str(name)); }
void boolItem(ZMutableArray* items, const char* id, const char* title, bool disabled = false) {
  CYSettingsModelBuilder::addBoolItem(items, str(id).get(), title ? str(title).get() : nullptr, disabled);
}

ZSmartPtr<ZArray> pair(const char* id, bool enabled) {
  ZSmartPtr<ZMutableArray> entry = ZMutableArray::create();
  entry->addObject(str(id));
  entry->addObject(ZNumber::numberWithBool(enabled));
  return entry;
}

// --- How a screen is laid out and what each row shows

struct LayoutCase {
  const char* what;
  Form form;
  std::function<void(FormModel*)> setUp;
  const char* expected;
};

TEST(CYSettingsTableTest, SectionsAndRowsAreLaidOutAsTheEditorShowsThem) {
  const std::vector<LayoutCase> cases = {
      {"rows before any header form an untitled first section; a header closes it",
       [](ZMutableArray* items) {
         boolItem(items, "first", "First");
         header(items, "Later");
         boolItem(items, "second", "Second");
       },
       nullptr,
       "section\n"
       "  bool first title=\"First\" off\n"
       "section \"Later\"\n"
       "  bool second title=\"Second\" off\n"},
      {"two headers in a row: the rows carry the second title",
       [](ZMutableArray* items) {
         header(items, "One");
         header(items, "Two");
         boolItem(items, "flag", "Flag");
       },
       nullptr,
       "section \"Two\"\n"
       "  bool flag title=\"Flag\" off\n"},
      {"a hint right after a header is the footer; a second hint replaces it",
       [](ZMutableArray* items) {
         header(items, "Tunnel");
         hint(items, "First hint");
         boolItem(items, "flag", "Flag");
         hint(items, "Second hint");
         header(items, "Other");
         hint(items, "Only hint");
         boolItem(items, "other", "Other");
       },
       nullptr,
       "section \"Tunnel\"\n"
       "  bool flag title=\"Flag\" off\n"
       "footer \"Second hint\"\n"
       "section \"Other\"\n"
       "  bool other title=\"Other\" off\n"
       "footer \"Only hint\"\n"},
      {"a header without rows leaves nothing, its hint included; so does an empty form",
       [](ZMutableArray* items) {
         header(items, "Empty");
         hint(items, "Gone");
         header(items, "Kept");
         boolItem(items, "flag", "Flag");
         header(items, "Trailing");
       },
       nullptr,
       "section \"Kept\"\n"
       "  bool flag title=\"Flag\" off\n"},
      {"a header without a title or with an empty one, and an empty hint, draw nothing",
       [](ZMutableArray* items) {
         header(items, nullptr);
         boolItem(items, "a", "A");
         header(items, "");
         boolItem(items, "b", "B");
         hint(items, "");
       },
       nullptr,
       "section\n"
       "  bool a title=\"A\" off\n"
       "section\n"
       "  bool b title=\"B\" off\n"},
      {"selectInPlace expands into one row per value, the current one checked",
       [](ZMutableArray* items) {
         items->addObject(item({{"type", "selectInPlace"}, {"id", "cyp.protocol"}},
                               strings({"cyp.protocol.tcp", "cyp.protocol.udp"}), strings({"TCP", "UDP"})));
         items->addObject(
             item({{"type", "selectInPlace"}, {"id", "serverType"}}, strings({"serverType.auto", "apple"})));
       },
       [](FormModel* model) {
         model->set("cyp.protocol", "cyp.protocol.udp");
         model->set("serverType", "apple");
       },
       "section\n"
       "  selectInPlaceItem cyp.protocol title=\"TCP\" tap=store\n"
       "  selectInPlaceItem cyp.protocol title=\"UDP\" checked tap=store\n"
       "  selectInPlaceItem serverType title=\"Autodetect\" tap=store\n"
       "  selectInPlaceItem serverType title=\"Apple Screen Sharing\" checked tap=store\n"},
      {"a select with one value is shown but does not open; a value outside the values shows the first text",
       [](ZMutableArray* items) {
         items->addObject(item({{"type", "select"}, {"id", "single"}, {"localizedTitle", "Single"}}, strings({"only"}),
                               strings({"Only choice"})));
         items->addObject(item({{"type", "select"}, {"id", "serverType"}}, strings({"ultra", "apple"}),
                               strings({"UltraVNC", "Apple"})));
         items->addObject(item({{"type", "select"}, {"id", "matched"}}, strings({"a", "b"}), strings({"A", "B"})));
       },
       [](FormModel* model) {
         model->set("single", "only");
         model->set("serverType", "x11vnc");
         model->set("matched", "b");
       },
       "section\n"
       "  select single title=\"Single\" value=\"Only choice\"\n"
       "  select serverType title=\"VNC Server Type\" value=\"UltraVNC\" tap=choices\n"
       "  select matched title=\"matched\" value=\"B\" tap=choices\n"},
      {"a select without friendly texts shows the value's label; a friendly text that is an id is translated",
       [](ZMutableArray* items) {
         items->addObject(item({{"type", "select"}, {"id", "serverType"}}, strings({"serverType.auto", "apple"})));
         items->addObject(
             item({{"type", "select"}, {"id", "layout"}}, strings({"1", "2"}), strings({"serverType.auto", "apple"})));
       },
       [](FormModel* model) {
         model->set("serverType", "serverType.auto");
         model->set("layout", "2");
       },
       "section\n"
       "  select serverType title=\"VNC Server Type\" value=\"Autodetect\" tap=choices\n"
       "  select layout title=\"layout\" value=\"Apple Screen Sharing\" tap=choices\n"},
      {"fewer friendly texts than values: the missing ones are never read",
       [](ZMutableArray* items) {
         items->addObject(item({{"type", "select"}, {"id", "short"}}, strings({"a", "b"}), strings({"A"})));
         items->addObject(
             item({{"type", "selectInPlace"}, {"id", "inPlace"}}, strings({"a", "apple"}), strings({"A"})));
       },
       [](FormModel* model) { model->set("short", "b"); },
       "section\n"
       "  select short title=\"short\" value=\"\" tap=choices\n"
       "  selectInPlaceItem inPlace title=\"A\" tap=store\n"
       "  selectInPlaceItem inPlace title=\"Apple Screen Sharing\" tap=store\n"},
      {"a multiselect shows the labels of its enabled entries, and nothing when none is enabled",
       [](ZMutableArray* items) {
         items->addObject(item({{"type", "multiselect"}, {"id", "some"}}));
         items->addObject(item({{"type", "multiselect"}, {"id", "none"}}));
       },
       [](FormModel* model) {
         ZSmartPtr<ZMutableArray> some = ZMutableArray::create();
         some->addObject(pair("name", true));
         some->addObject(pair("hidden", false));
         some->addObject(pair("port", true));
         model->set("some", some.get());
         ZSmartPtr<ZMutableArray> none = ZMutableArray::create();
         none->addObject(pair("name", false));
         none->addObject(pair("port", false));
         model->set("none", none.get());
       },
       "section\n"
       "  multiselect some title=\"some\" value=\"Name, Port\" tap=multiselect\n"
       "  multiselect none title=\"none\" value=\"\" tap=multiselect\n"},
      {"a disabled switch shows its value and nothing of a disabled row reacts",
       [](ZMutableArray* items) {
         boolItem(items, "on", "On", true);
         items->addObject(
             flagged(item({{"type", "select"}, {"id", "serverType"}}, strings({"a", "b"}), strings({"A", "B"})),
                     {"isDisabled"}));
       },
       [](FormModel* model) { model->set("on", ZNumber::trueNumber().get()); },
       "section\n"
       "  bool on title=\"On\" on disabled\n"
       "  select serverType title=\"VNC Server Type\" value=\"A\" disabled\n"},
      {"key rows take the description's fields and the key's label; item rows only their own",
       [](ZMutableArray* items) {
         key(items, "name");
         key(items, "port");
         CYSettingsModelBuilder::addStringItem(items, str("address").get(), nullptr, str("promptAddress").get(), true,
                                               false);
         CYSettingsModelBuilder::addStringItem(items, str("name").get(), str("Label").get(),
                                               str("Finished prompt").get(), false, false);
         CYSettingsModelBuilder::addMultilineItem(items, str("notes").get(), nullptr, str("promptName").get(), false,
                                                  false);
       },
       [](FormModel* model) {
         // A key row is never disabled or first responder, and its title is
         // the key's label whatever the description says.
         model->describe(
             "name", flagged(item({{"type", "string"}, {"promptValue", "promptName"}, {"localizedTitle", "Ignored"}}),
                             {"isDisabled", "isFirstResponder"}));
         model->describe("port", item({{"type", "int"}, {"promptValue", "promptPort"}}));
         model->set("name", "Office Mac");
         model->set("port", ZNumber::numberWithInt(5901).get());
         model->set("notes", "line one\nline \"two\"");
       },
       "section\n"
       "  string name title=\"Name\" value=\"Office Mac\" placeholder=\"Server Name\" capitalized\n"
       "  int port title=\"Port\" value=\"5901\" placeholder=\"5900\"\n"
       "  string address title=\"Host\" value=\"\" placeholder=\"Computer Address\" first-responder\n"
       "  string name title=\"Label\" value=\"Office Mac\" placeholder=\"Finished prompt\"\n"
       "  multiline notes title=\"Notes\" value=\"line one\\nline \\\"two\\\"\"\n"},
      {"a password is never printed, only whether there is one",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addPasswordItem(items, str("ssh.tunnelPassword").get(), nullptr,
                                                 str("promptPassword").get(), false);
         CYSettingsModelBuilder::addPasswordItem(items, str("cyp.password").get(), nullptr, nullptr, false);
       },
       [](FormModel* model) { model->set("ssh.tunnelPassword", "secret"); },
       "section\n"
       "  password ssh.tunnelPassword title=\"Password\" value=<hidden> placeholder=\"ask if needed\"\n"
       "  password cyp.password title=\"Password\" value=\"\"\n"},
      {"an item's own value is shown instead of the model's",
       [](ZMutableArray* items) {
         items->addObject(item({{"type", "string"}, {"id", "name"}, {"value", "Shown"}}));
       },
       [](FormModel* model) { model->set("name", "Stored"); },
       "section\n"
       "  string name title=\"Name\" value=\"Shown\"\n"},
      {"values of the wrong kind show as off or empty",
       [](ZMutableArray* items) {
         boolItem(items, "flag", "Flag");
         CYSettingsModelBuilder::addStringItem(items, str("text").get(), str("Text").get(), nullptr, false, false);
         CYSettingsModelBuilder::addIntItem(items, str("number").get(), str("Number").get(), nullptr, false);
       },
       [](FormModel* model) {
         model->set("flag", "1");
         model->set("text", ZNumber::numberWithInt(7).get());
         model->set("number", "12");
       },
       "section\n"
       "  bool flag title=\"Flag\" off\n"
       "  string text title=\"Text\" value=\"\"\n"
       "  int number title=\"Number\" value=\"\"\n"},
      {"a key without description, an unknown type and a section hint have no row, but keep their section",
       [](ZMutableArray* items) {
         header(items, "Odd");
         key(items, "undescribed");
         items->addObject(item({{"type", "weird"}, {"id", "w"}}));
         CYSettingsModelBuilder::addSectionHint(items, str("Desktop only").get(), str("ssh").get());
         key(items, "described.hint");
       },
       [](FormModel* model) {
         model->describe("described.hint", item({{"type", "hint"}}));
         model->set("undescribed", "kept");
       },
       "section \"Odd\"\n"
       "  ? undescribed title=\"undescribed\" value=\"kept\" (no row)\n"
       "  weird w title=\"w\" (no row)\n"
       "  sectionHint - value=\"Desktop only\" (no row)\n"
       "  hint described.hint title=\"described.hint\"\n"},
      {"a private key shows whether it is set; buttons, submodels and choosers say what a tap opens",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addPrivateKeyItem(items, str("ssh.key").get(), str("Key").get(), nullptr);
         CYSettingsModelBuilder::addPrivateKeyItem(items, str("ssh.none").get(), str("No key").get(), nullptr);
         CYSettingsModelBuilder::addButtonItem(items, str("delete").get(), str("Delete").get(), str("bin").get(),
                                               str("bin-dark").get(), true);
         items->addObject(item({{"type", "sshServer"}, {"id", "ssh.tunnelUID"}}));
         items->addObject(flagged(item({{"type", "rdGatewayUID"}, {"id", "rdpTsg.UID"}}), {"isDisabled"}));
         items->addObject(item({{"type", "serverListCategories"}, {"id", "categories"}}));
         ZSmartPtr<ZMutableDictionary> range = item({{"type", "range"}, {"id", "level"}});
         range->setObjectForKey(ZNumber::numberWithInt(1), str("minValue"));
         range->setObjectForKey(ZNumber::numberWithInt(9), str("maxValue"));
         items->addObject(range);
         CYSettingsModelBuilder::addSubmodelItem(items, str("sub").get(), str("More").get(),
                                                 FormModel::create([](ZMutableArray*) {}).get(), nullptr);
       },
       [](FormModel* model) {
         model->set("ssh.key", ZData::createWithBytes("k", 1).get());
         model->set("ssh.tunnelUID", "UID-1");
         model->set("categories", strings({"G1", "G2"}).get());
         model->set("level", ZNumber::numberWithInt(4).get());
       },
       "section\n"
       "  privatekey ssh.key title=\"Key\" value=\"<set>\" tap=private-key-import\n"
       "  privatekey ssh.none title=\"No key\" value=\"\" tap=private-key-import\n"
       "  button delete title=\"Delete\" destructive icon=\"bin\" icon_dark=\"bin-dark\" tap=button\n"
       "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" value=\"UID-1\" tap=ssh-server-chooser\n"
       "  rdGatewayUID rdpTsg.UID title=\"RD Gateway\" disabled\n"
       "  serverListCategories categories title=\"Groups\" value=[\"G1\", \"G2\"] tap=groups-chooser\n"
       "  range level title=\"level\" value=4 range=1..9\n"
       "  submodel sub title=\"More\" tap=submodel\n"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<FormModel> model = FormModel::create(c.form);
    if (c.setUp) c.setUp(model.get());
    ZSmartPtr<CYSettingsTable> table =
        CYSettingsTable::create(model.get(), str(CYSettingsModel::kModelKindIOS).get(), nullptr);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->dump(), c.expected);
  }
}

// --- What the editor writes back

// One section of every kind of editable row, at fixed indexes.
enum Row : size_t {
  kPort,
  kName,
  kFlag,
  kMode,
  kSingle,
  kTCP,
  kUDP,
  kLocked,
  kFixed,
  kLevel,
  kTunnel,
  kGroups,
  kDelete,
};

void editableForm(ZMutableArray* items) {
  CYSettingsModelBuilder::addIntItem(items, str("port").get(), nullptr, nullptr, false);
  CYSettingsModelBuilder::addStringItem(items, str("name").get(), nullptr, nullptr, false, false);
  boolItem(items, "flag", "Flag");
  items->addObject(item({{"type", "select"}, {"id", "mode"}}, strings({"a", "b"}), strings({"A", "B"})));
  items->addObject(item({{"type", "select"}, {"id", "single"}}, strings({"only"}), strings({"Only"})));
  items->addObject(item({{"type", "selectInPlace"}, {"id", "cyp.protocol"}},
                        strings({"cyp.protocol.tcp", "cyp.protocol.udp"}), strings({"TCP", "UDP"})));
  boolItem(items, "locked", "Locked", true);
  CYSettingsModelBuilder::addStringItem(items, str("fixed").get(), nullptr, nullptr, false, true);
  items->addObject(item({{"type", "range"}, {"id", "level"}}));
  items->addObject(item({{"type", "sshServer"}, {"id", "ssh.tunnelUID"}}));
  items->addObject(item({{"type", "serverListCategories"}, {"id", "categories"}}));
  CYSettingsModelBuilder::addButtonItem(items, str("delete").get(), str("Delete").get(), nullptr, nullptr, true);
}

struct EditCase {
  const char* what;
  std::function<CYSettingsEdit(CYSettingsTable*)> edit;
  CYSettingsEdit result;
  const char* key;
  const char* stored;  // as settings_test::render gives it; null: absent
};

TEST(CYSettingsTableTest, EditsAreWrittenBackAsTheRowsKind) {
  auto text = [](size_t row, const char* typed) {
    return [=](CYSettingsTable* table) { return table->setText(0, row, str(typed).get()); };
  };
  const CYSettingsEdit kStored = CYSettingsEdit::kStored;
  const CYSettingsEdit kRefused = CYSettingsEdit::kRefused;
  const std::vector<EditCase> cases = {
      {"int: a number", text(kPort, "8080"), kStored, "port", "n:8080"},
      {"int: a negative number", text(kPort, "-7"), kStored, "port", "n:-7"},
      {"int: text that is not a number stores 0", text(kPort, "abc"), kStored, "port", "n:0"},
      {"int: digits followed by letters are not a number", text(kPort, "12abc"), kStored, "port", "n:0"},
      {"int: an empty field removes the key", text(kPort, ""), kStored, "port", nullptr},
      {"string: trimmed at both ends", text(kName, "  Office Mac \n"), kStored, "name", "Office Mac"},
      {"string: white space only stores the empty text", text(kName, " \t "), kStored, "name", ""},
      {"string: an empty field stores the empty text", text(kName, ""), kStored, "name", ""},
      {"string: inner white space stays", text(kName, "a  b"), kStored, "name", "a  b"},
      {"text into a switch is refused", text(kFlag, "1"), kRefused, "flag", nullptr},
      {"text into a disabled field is refused", text(kFixed, "new"), kRefused, "fixed", "old"},
      {"a switch stores the shared bool", [](CYSettingsTable* t) { return t->setSwitch(0, kFlag, true); }, kStored,
       "flag", "b:true"},
      {"a switch turned off keeps the key", [](CYSettingsTable* t) { return t->setSwitch(0, kFlag, false); }, kStored,
       "flag", "b:false"},
      {"a disabled switch cannot move", [](CYSettingsTable* t) { return t->setSwitch(0, kLocked, false); }, kRefused,
       "locked", "b:true"},
      {"a switch on a text row is refused", [](CYSettingsTable* t) { return t->setSwitch(0, kName, true); }, kRefused,
       "name", "Old name"},
      {"a choice stores the element of values", [](CYSettingsTable* t) { return t->choose(0, kMode, 1); }, kStored,
       "mode", "b"},
      {"a choice past the values is refused", [](CYSettingsTable* t) { return t->choose(0, kMode, 2); }, kRefused,
       "mode", nullptr},
      {"a choice with one value does not open", [](CYSettingsTable* t) { return t->choose(0, kSingle, 0); }, kRefused,
       "single", nullptr},
      {"a slider stores a double",
       [](CYSettingsTable* t) { return t->setValue(0, kLevel, ZNumber::numberWithInt(3).get()); }, kStored, "level",
       "n:3.000000"},
      {"a slider takes numbers only", [](CYSettingsTable* t) { return t->setValue(0, kLevel, str("3").get()); },
       kRefused, "level", nullptr},
      {"the SSH server chooser stores the uid",
       [](CYSettingsTable* t) { return t->setValue(0, kTunnel, str("UID-2").get()); }, kStored, "ssh.tunnelUID",
       "UID-2"},
      {"the SSH server chooser takes a uid only",
       [](CYSettingsTable* t) { return t->setValue(0, kTunnel, ZNumber::numberWithInt(2).get()); }, kRefused,
       "ssh.tunnelUID", nullptr},
      {"the group chooser stores the list of uids",
       [](CYSettingsTable* t) { return t->setValue(0, kGroups, strings({"G1"}).get()); }, kStored, "categories",
       "<ZMutableArray>"},
      {"a button stores nothing", [](CYSettingsTable* t) { return t->setValue(0, kDelete, str("x").get()); }, kRefused,
       "delete", nullptr},
      {"a row that does not exist", [](CYSettingsTable* t) { return t->setText(0, 99, str("x").get()); }, kRefused,
       "port", "n:5900"},
      {"a section that does not exist", [](CYSettingsTable* t) { return t->setSwitch(3, 0, true); }, kRefused, "flag",
       nullptr},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<FormModel> model = FormModel::create(editableForm);
    model->set("port", ZNumber::numberWithInt(5900).get());
    model->set("name", "Old name");
    model->set("locked", ZNumber::trueNumber().get());
    model->set("fixed", "old");
    ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(model.get(), nullptr, nullptr);
    ASSERT_EQ(table->sections().size(), 1u);
    ASSERT_EQ(table->sections()[0].rows.size(), size_t{kDelete} + 1);
    const int builds = model->m_builds;

    EXPECT_EQ(c.edit(table.get()), c.result);
    ZSmartPtr<ZObject> stored = model->get(c.key);
    if (c.stored) {
      ASSERT_TRUE(stored);
      EXPECT_EQ(settings_test::render(stored.get()), c.stored);
    } else {
      EXPECT_FALSE(stored) << settings_test::render(stored.get());
    }
    // Every write rebuilds the table from a fresh list; a refusal does not.
    EXPECT_EQ(model->m_builds, builds + (c.result == kStored ? 1 : 0));
  }
}

TEST(CYSettingsTableTest, IntegersAreStoredAs32BitNumbers) {
  ZSmartPtr<FormModel> model = FormModel::create(editableForm);
  ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(model.get(), nullptr, nullptr);
  ASSERT_EQ(table->setText(0, kPort, str("8080").get()), CYSettingsEdit::kStored);
  ZSmartPtr<ZNumber> port = model->numberForKey(str("port").get());
  ASSERT_TRUE(port);
  EXPECT_EQ(port->type(), kZNumberInt32);
  // The switch writes the shared numbers, so a stored flag is the one true.
  ASSERT_EQ(table->setSwitch(0, kFlag, true), CYSettingsEdit::kStored);
  EXPECT_EQ(model->get("flag").get(), ZNumber::trueNumber().get());
}

TEST(CYSettingsTableTest, TapsOpenChoosersOrStoreTheInPlaceChoice) {
  ZSmartPtr<FormModel> model = FormModel::create(editableForm);
  ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(model.get(), nullptr, nullptr);
  EXPECT_EQ(table->tap(0, kMode), CYSettingsTap::kChoices);
  EXPECT_EQ(table->tap(0, kSingle), CYSettingsTap::kNothing);
  EXPECT_EQ(table->tap(0, kLocked), CYSettingsTap::kNothing);
  EXPECT_EQ(table->tap(0, kName), CYSettingsTap::kNothing);
  EXPECT_EQ(table->tap(0, kTunnel), CYSettingsTap::kSSHServerChooser);
  EXPECT_EQ(table->tap(0, kDelete), CYSettingsTap::kButton);
  EXPECT_EQ(table->tap(5, 0), CYSettingsTap::kNothing);
  EXPECT_FALSE(model->get("cyp.protocol"));

  EXPECT_EQ(table->tap(0, kUDP), CYSettingsTap::kStored);
  EXPECT_EQ(textOf(model->stringForKey(str("cyp.protocol").get())), "cyp.protocol.udp");
  // The rebuilt table marks the stored choice.
  EXPECT_FALSE(table->rowAt(0, kTCP)->isChecked);
  EXPECT_TRUE(table->rowAt(0, kUDP)->isChecked);
}

// After each change the form is built again, so rows follow the values.
TEST(CYSettingsTableTest, RowsFollowTheValuesAfterEachChange) {
  // The form reads the model through the test's own pointer, which owns it.
  ZSmartPtr<FormModel> model;
  model = FormModel::create([&model](ZMutableArray* items) {
    header(items, "SSH");
    boolItem(items, "ssh.useTunnel", nullptr);
    if (model->boolForKey(str("ssh.useTunnel").get())) {
      CYSettingsModelBuilder::addStringItem(items, str("ssh.tunnelHost").get(), nullptr, nullptr, false, false);
    }
  });
  ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(model.get(), nullptr, nullptr);
  EXPECT_EQ(table->dump(),
            "section \"SSH\"\n"
            "  bool ssh.useTunnel title=\"Use SSH Tunnel\" off\n");
  ASSERT_EQ(table->setSwitch(0, 0, true), CYSettingsEdit::kStored);
  EXPECT_EQ(table->dump(),
            "section \"SSH\"\n"
            "  bool ssh.useTunnel title=\"Use SSH Tunnel\" on\n"
            "  string ssh.tunnelHost title=\"Host\" value=\"\"\n");
}

TEST(CYSettingsTableTest, AnEditorThatClosesImmediatelyFinishesAfterAPickButNotAfterTyping) {
  ZSmartPtr<FormModel> model = FormModel::create(editableForm);
  ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(model.get(), nullptr, nullptr);
  table->setClosesImmediately(true);
  const int builds = model->m_builds;

  EXPECT_EQ(table->setSwitch(0, kFlag, true), CYSettingsEdit::kFinished);
  EXPECT_EQ(table->tap(0, kTCP), CYSettingsTap::kFinished);
  EXPECT_EQ(table->choose(0, kMode, 0), CYSettingsEdit::kFinished);
  EXPECT_EQ(table->setValue(0, kTunnel, str("UID-1").get()), CYSettingsEdit::kFinished);
  EXPECT_EQ(model->m_builds, builds) << "a finishing editor does not rebuild";
  EXPECT_TRUE(model->boolForKey(str("flag").get()));
  EXPECT_EQ(textOf(model->stringForKey(str("cyp.protocol").get())), "cyp.protocol.tcp");
  EXPECT_EQ(textOf(model->stringForKey(str("mode").get())), "a");

  EXPECT_EQ(table->setText(0, kName, str("typed").get()), CYSettingsEdit::kStored);
  EXPECT_EQ(model->m_builds, builds + 1);
}

TEST(CYSettingsTableTest, DoneShowsOnlyTheFirstErrorThroughTheLabelTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> errors;
    const char* shown;  // null: the editor finishes
  };
  const Case cases[] = {
      {"two errors: the first, translated",
       {{"name", "errorServerName"}, {"address", "errorServerHost"}},
       "Please enter server name"},
      {"a finished text passes unchanged",
       {{"ssh.tunnelUsername", "Please enter SSH username"}},
       "Please enter SSH username"},
      {"no error finishes", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<FormModel> model = FormModel::create(editableForm);
    model->m_errors = c.errors;
    ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(model.get(), nullptr, nullptr);
    ZSmartPtr<ZString> shown = table->finish();
    if (c.shown) {
      EXPECT_EQ(textOf(shown), c.shown);
    } else {
      EXPECT_FALSE(shown) << textOf(shown);
    }
  }
}

TEST(CYSettingsTableTest, AModelIsNeeded) { EXPECT_FALSE(CYSettingsTable::create(nullptr, nullptr, nullptr)); }

}  // namespace
