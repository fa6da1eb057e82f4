// What a person does in the settings editor and what reaches the model and
// the opener: typed text by row type, switches and sliders, taps that open
// the choice lists and nested editors, Done with validation, Cancel, the
// delete button, button rows, the keyboard on the first field, and an
// editor that closes on its first change.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/discovery/CYNetScannerStored.h"
#include "app/settings-ui/CYSettingsCells.h"
#include "app/settings-ui/CYSettingsController.h"
#include "app/settings/CYCommonCredential.h"
#include "platform/UIKit/UIButton.h"
#include "tests/settings-ui/EditorDriving.h"

namespace settings_ui_test {
namespace {

using Fields = std::vector<std::pair<const char*, ZSmartPtr<ZObject>>>;

ZSmartPtr<ZObject> words(std::initializer_list<const char*> values) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const char* value : values) list->addObject(str(value));
  return list;
}

ZSmartPtr<ZDictionary> item(const char* type, const char* id, const Fields& fields = {}) {
  ZSmartPtr<ZMutableDictionary> made = ZMutableDictionary::create();
  made->setObjectForKey(str(type), str("type"));
  if (id) made->setObjectForKey(str(id), str("id"));
  for (const auto& [name, value] : fields) made->setObjectForKey(value.get(), str(name));
  return made;
}

// A form of one section holding the items.
ZSmartPtr<FormModel> formOf(std::vector<ZSmartPtr<ZDictionary>> rows) {
  return FormModel::create([rows = std::move(rows)](ZMutableArray* items) {
    items->addObject(item("sectionHeader", nullptr, {{"value", str("Form")}}));
    for (const ZSmartPtr<ZDictionary>& row : rows) items->addObject(row);
  });
}

std::string shown(ZObject* value) {
  if (!value) return "(none)";
  if (auto* text = zCastBorrowed<ZString>(value)) return "\"" + textOf(text) + "\"";
  if (auto* number = zCastBorrowed<ZNumber>(value)) return std::to_string(number->longLongValue());
  return value->className();
}

class EditorInteraction : public EditorOnScreen {
 protected:
  std::string valueOf(FormModel* model, const char* key) { return shown(model->objectForKey(str(key).get()).get()); }
  UIFormDriver rows() { return UIFormDriver(m_editor->tableView()); }

  ZSmartPtr<CYSettingsController> m_editor;
};

// --- Typed text

struct TypedCase {
  const char* name;
  const char* type;
  // Typed into the row, which starts with this value; null: cleared.
  const char* typed;
  ZSmartPtr<ZObject> initial;
  const char* stored;
};

class TypedText : public EditorInteraction, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedText, IsStoredAsTheRowsTypeSays) {
  const TypedCase& c = GetParam();
  ZSmartPtr<FormModel> model = formOf({item(c.type, "k.field")});
  if (c.initial) model->set("k.field", c.initial.get());
  m_editor = open(model.get());
  if (c.typed) {
    ASSERT_TRUE(rows().typeInto({0, 0}, c.typed));
  } else {
    auto* cell = zCastBorrowed<CYTextAndEditCell>(m_editor->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell && cell->textField()->becomeFirstResponder());
    ASSERT_TRUE(cell->textField()->tapClearButton());
  }
  EXPECT_EQ(valueOf(model.get(), "k.field"), c.stored);
  EXPECT_TRUE(rows().row({0, 0}).controlIsFirstResponder) << "typing keeps the keyboard: the rows stay";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TypedText,
    ::testing::Values(TypedCase{"IntNumber", "int", "8080", nullptr, "8080"},
                      TypedCase{"IntWord", "int", "port", nullptr, "0"},
                      TypedCase{"IntCleared", "int", nullptr, ZNumber::numberWithInt(5900), "(none)"},
                      TypedCase{"StringTrimmed", "string", "  Office  ", nullptr, "\"Office\""},
                      TypedCase{"StringCleared", "string", nullptr, str("Office"), "\"\""},
                      TypedCase{"AddressTrimmed", "ipaddress", " 10.0.0.1 ", nullptr, "\"10.0.0.1\""},
                      TypedCase{"PasswordAsTyped", "password", " p w ", nullptr, "\" p w \""},
                      // A masked field starts afresh when it is edited again.
                      TypedCase{"PasswordEditedAgain", "password", "2", str("pw"), "\"2\""},
                      TypedCase{"NotesTrimmed", "multiline", "a\nb\n", nullptr, "\"a\nb\""}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(EditorInteraction, AMaskedPasswordStoresItsRealTextNeverTheBullets) {
  ZSmartPtr<FormModel> model = formOf({item("password", "k.password")});
  m_editor = open(model.get());
  ASSERT_TRUE(rows().typeInto({0, 0}, "s3cr\xC3\xA9t"));
  m_driver->advance(3);
  EXPECT_EQ(rows().row({0, 0}).shownText, "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F");
  EXPECT_EQ(valueOf(model.get(), "k.password"), "\"s3cr\xC3\xA9t\"");
}

TEST_F(EditorInteraction, ATextViewsRowGrowsWithItsTextOnceTheEditIsDone) {
  ZSmartPtr<FormModel> model = formOf({item("multiline", "k.notes"), item("string", "k.after")});
  m_editor = open(model.get());
  UITableView* table = m_editor->tableView();
  const double before = table->rectForRowAtIndexPath({0, 1}).y;
  ASSERT_TRUE(rows().typeInto({0, 0}, "1\n2\n3\n4\n5\n6\n7\n8\n"));
  m_driver->pump();
  EXPECT_GT(table->rectForRowAtIndexPath({0, 1}).y, before) << "the next row moved down";
}

// --- Switches, sliders and closing on the first change

TEST_F(EditorInteraction, ASwitchRebuildsTheFormWhichMayShowOtherRows) {
  ZSmartPtr<FormModel> model;
  model = FormModel::create([&model](ZMutableArray* items) {
    items->addObject(item("sectionHeader", nullptr));
    items->addObject(item("bool", "k.tunnel"));
    if (model && model->boolForKey(str("k.tunnel").get())) items->addObject(item("string", "k.host"));
  });
  m_editor = open(model.get());
  ASSERT_EQ(m_editor->tableView()->numberOfRowsInSection(0), 1);
  ASSERT_TRUE(rows().toggleSwitch({0, 0}));
  EXPECT_EQ(valueOf(model.get(), "k.tunnel"), "1");
  EXPECT_EQ(m_editor->tableView()->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(m_delegate->calls.empty());
}

TEST_F(EditorInteraction, AnInPlaceChoiceMovesItsCheckMarkAtOnce) {
  ZSmartPtr<FormModel> model = FormModel::create([](ZMutableArray* items) {
    items->addObject(item("sectionHeader", nullptr));
    items->addObject(item("selectInPlace", "k.place",
                          {{"values", words({"low", "high"})}, {"friendlyValues", words({"Low", "High"})}}));
  });
  model->set("k.place", str("low").get());
  m_editor = open(model.get());
  ASSERT_EQ(rows().row({0, 0}).accessory, UITableViewCellAccessoryType::kCheckmark);
  ASSERT_TRUE(rows().tapRow({0, 1}));
  EXPECT_EQ(valueOf(model.get(), "k.place"), "\"high\"");
  EXPECT_EQ(rows().row({0, 0}).accessory, UITableViewCellAccessoryType::kNone);
  EXPECT_EQ(rows().row({0, 1}).accessory, UITableViewCellAccessoryType::kCheckmark);
  EXPECT_TRUE(m_delegate->calls.empty());
}

TEST_F(EditorInteraction, ASliderStoresEveryStepAndNeverEndsTheEditing) {
  ZSmartPtr<FormModel> model = formOf(
      {item("range", "k.range", {{"minValue", ZNumber::numberWithInt(0)}, {"maxValue", ZNumber::numberWithInt(10)}})});
  m_editor = open(model.get(), nullptr, true);
  ASSERT_TRUE(rows().setSlider({0, 0}, 2.5f));
  ASSERT_TRUE(rows().setSlider({0, 0}, 7.25f));
  ZSmartPtr<ZNumber> stored = model->numberForKey(str("k.range").get());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->doubleValue(), 7.25) << "unrounded";
  EXPECT_TRUE(m_delegate->calls.empty());
}

struct CloseCase {
  const char* name;
  std::vector<ZSmartPtr<ZDictionary>> rows;
  // What the person does to row 0.
  std::function<void(EditorInteraction&, UIFormDriver&)> act;
  const char* key;
  const char* stored;
};

class ImmediateClose : public EditorInteraction, public ::testing::WithParamInterface<CloseCase> {
 public:
  void tap(UIIndexPath path) { ASSERT_TRUE(rows().tapRow(path)); }
  void choose(UIIndexPath path) {
    settle();
    auto* list = zCastBorrowed<UITableViewController>(top());
    ASSERT_TRUE(list && list != static_cast<UIViewController*>(m_editor.get()));
    ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow(path));
  }
  void finishList() {
    settle();
    ASSERT_TRUE(m_driver->tapBarButton("Done"));
  }
};

TEST_P(ImmediateClose, TheFirstChangeEndsTheEditing) {
  const CloseCase& c = GetParam();
  ZSmartPtr<FormModel> model = formOf(c.rows);
  m_editor = open(model.get(), nullptr, true);
  UIFormDriver driver = rows();
  c.act(*this, driver);
  EXPECT_EQ(valueOf(model.get(), c.key), c.stored);
  EXPECT_EQ(m_delegate->calls, std::vector<std::string>{"finish"});
}

INSTANTIATE_TEST_SUITE_P(Changes, ImmediateClose,
                         ::testing::Values(CloseCase{"Switch",
                                                     {item("bool", "k.bool")},
                                                     [](EditorInteraction&, UIFormDriver& rows) {
                                                       ASSERT_TRUE(rows.toggleSwitch({0, 0}));
                                                     },
                                                     "k.bool",
                                                     "1"},
                                           CloseCase{"InPlaceChoice",
                                                     {item("selectInPlaceItem", "k.place", {{"value", str("two")}})},
                                                     [](EditorInteraction&, UIFormDriver& rows) {
                                                       ASSERT_TRUE(rows.tapRow({0, 0}));
                                                     },
                                                     "k.place",
                                                     "\"two\""},
                                           CloseCase{"SingleChoice",
                                                     {item("select", "k.select", {{"values", words({"a", "b"})}})},
                                                     [](EditorInteraction& test, UIFormDriver& rows) {
                                                       ASSERT_TRUE(rows.tapRow({0, 0}));
                                                       static_cast<ImmediateClose&>(test).choose({0, 1});
                                                     },
                                                     "k.select",
                                                     "\"b\""},
                                           CloseCase{"MultipleChoice",
                                                     {item("multiselect", "k.multi")},
                                                     [](EditorInteraction& test, UIFormDriver& rows) {
                                                       ASSERT_TRUE(rows.tapRow({0, 0}));
                                                       static_cast<ImmediateClose&>(test).finishList();
                                                     },
                                                     "k.multi",
                                                     "ZArray"}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// --- Taps that open lists

TEST_F(EditorInteraction, AChoiceOpensItsListWhichClosesWithTheAnswer) {
  ZSmartPtr<FormModel> model = formOf({item("select", "k.select",
                                            {{"values", words({"a", "b", "c"})},
                                             {"friendlyValues", words({"Alpha", "Beta", "Gamma"})},
                                             {"localizedTitle", str("Letter")}})});
  model->set("k.select", str("b").get());
  m_editor = open(model.get());
  ASSERT_TRUE(rows().tapRow({0, 0}));
  settle();
  auto* list = zCastBorrowed<CYSettingsSelectController>(top());
  ASSERT_TRUE(list);
  EXPECT_EQ(textOf(list->title()), "Letter");
  EXPECT_EQ(textOf(list->key()), "k.select");
  EXPECT_EQ(list->selectedIndex(), 1u);
  EXPECT_EQ(UIFormDriver(list->tableView()).row({0, 2}).title, "Gamma");
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 2}));
  settle();
  EXPECT_EQ(valueOf(model.get(), "k.select"), "\"c\"");
  EXPECT_EQ(top(), static_cast<UIViewController*>(m_editor.get())) << "the list closed";
  EXPECT_EQ(rows().row({0, 0}).detail, "Gamma");
  EXPECT_EQ(m_editor->tableView()->indexPathForSelectedRow(), UIIndexPath::notFound())
      << "the row lost its highlight when the editor came back";
  EXPECT_TRUE(m_delegate->calls.empty());
}

TEST_F(EditorInteraction, AChoiceOfAValueNotAmongItsValuesMarksTheFirstRow) {
  ZSmartPtr<FormModel> model = formOf({item("select", "k.select", {{"values", words({"a", "b"})}})});
  model->set("k.select", str("z").get());
  m_editor = open(model.get());
  ASSERT_TRUE(rows().tapRow({0, 0}));
  settle();
  auto* list = zCastBorrowed<CYSettingsSelectController>(top());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->selectedIndex(), 0u);
}

TEST_F(EditorInteraction, RowsThatCannotChangeOpenNothing) {
  const std::vector<std::pair<const char*, ZSmartPtr<ZDictionary>>> cases = {
      {"one value", item("select", "k.select", {{"values", words({"a"})}})},
      {"disabled choice",
       item("select", "k.select", {{"values", words({"a", "b"})}, {"isDisabled", ZNumber::trueNumber()}})},
      {"disabled SSH server", item("sshServer", "k.ssh", {{"isDisabled", ZNumber::trueNumber()}})},
      {"hint", item("hint", "k.hint")},
      {"unknown", item("noSuchType", "k.unknown")},
  };
  for (const auto& [name, row] : cases) {
    SCOPED_TRACE(name);
    ZSmartPtr<FormModel> model = formOf({row});
    m_editor = open(model.get());
    rows().tapRow({0, 0});
    settle();
    EXPECT_EQ(top(), static_cast<UIViewController*>(m_editor.get()));
    EXPECT_EQ(m_driver->alertsPresented(), 0);
  }
}

TEST_F(EditorInteraction, ABareKeyRowIsNeverDisabled) {
  ZSmartPtr<FormModel> model = FormModel::create([](ZMutableArray* items) {
    items->addObject(item("sectionHeader", nullptr));
    items->addObject(str("k.bare"));
  });
  model->describe(
      "k.bare", item("select", nullptr, {{"values", words({"a", "b"})}, {"isDisabled", ZNumber::trueNumber()}}).get());
  m_editor = open(model.get());
  ASSERT_TRUE(rows().tapRow({0, 0}));
  settle();
  EXPECT_TRUE(zCastBorrowed<CYSettingsSelectController>(top())) << "a description cannot disable its key's row";
}

TEST_F(EditorInteraction, AMultipleChoiceIsStoredOnItsDone) {
  ZSmartPtr<ZObject> entries =
      ZArray::createWithObjects(ZArray::createWithObjects(str("tight"), ZNumber::trueNumber()),
                                ZArray::createWithObjects(str("zrle"), ZNumber::falseNumber()));
  ZSmartPtr<FormModel> model = formOf({item("multiselect", "k.multi")});
  model->set("k.multi", entries.get());
  m_editor = open(model.get());
  ASSERT_TRUE(rows().tapRow({0, 0}));
  settle();
  auto* list = zCastBorrowed<CYSettingsMultiSelectController>(top());
  ASSERT_TRUE(list);
  EXPECT_EQ(textOf(m_editor->activeSelectorKey()), "k.multi");
  ASSERT_TRUE(UIFormDriver(list->tableView()).toggleSwitch({0, 1}));
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  settle();
  EXPECT_EQ(top(), static_cast<UIViewController*>(m_editor.get()));
  EXPECT_EQ(rows().row({0, 0}).detail, "tight, zrle");
}

TEST_F(EditorInteraction, AGroupChoiceListsAllComputersFirst) {
  m_list->groups()->insertObjectAtIndex(
      CYNetScannerStored::create(m_list.get(), str(CYServerList::kAllServersUID).get(), str("All Computers").get())
          .get(),
      0);
  ZSmartPtr<FormModel> model = formOf({item("serverListCategory", "k.group")});
  model->set("k.group", str(kGroupB).get());
  m_editor = open(model.get());
  ASSERT_TRUE(rows().tapRow({0, 0}));
  settle();
  auto* list = zCastBorrowed<CYSettingsSelectController>(top());
  ASSERT_TRUE(list);
  std::vector<std::string> titles;
  const std::vector<UIFormSection> shownRows = UIFormDriver(list->tableView()).form();
  for (const UIFormRow& row : shownRows.at(0).rows) titles.push_back(row.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"All Computers", "Office", "Lab"}));
  EXPECT_EQ(list->selectedIndex(), 2u);
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 1}));
  settle();
  EXPECT_EQ(valueOf(model.get(), "k.group"), std::string("\"") + kGroupA + "\"");
  EXPECT_EQ(rows().row({0, 0}).detail, "Office");
}

TEST_F(EditorInteraction, AButtonRowGoesToTheDelegateAndChangesNothing) {
  ZSmartPtr<FormModel> model = formOf({item("button", "k.disconnect")});
  m_editor = open(model.get());
  ASSERT_TRUE(rows().tapRow({0, 0}));
  EXPECT_EQ(m_delegate->calls, std::vector<std::string>{"button:k.disconnect"});
  EXPECT_EQ(valueOf(model.get(), "k.disconnect"), "(none)");
}

// --- Nested editors

TEST_F(EditorInteraction, ANestedEditorEditsACopyTakenOnlyOnItsDone) {
  ZSmartPtr<CYCommonCredential> inner = CYCommonCredential::create(m_keychain.get());
  inner->setObjectForKey(str("Before").get(), str("name").get());
  ZSmartPtr<FormModel> model =
      formOf({item("submodel", "k.sub", {{"value", inner}, {"localizedTitle", str("Login")}})});
  model->set("k.sub", inner.get());
  m_editor = open(model.get(), CYSettingsModel::kModelKindIOS, true);
  for (const char* button : {"Cancel", "Done"}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(rows().tapRow({0, 0}));
    settle();
    auto* nested = zCastBorrowed<CYSettingsController>(top());
    ASSERT_TRUE(nested && nested != m_editor.get());
    EXPECT_EQ(textOf(nested->title()), "Login");
    EXPECT_FALSE(nested->immediateClose());
    UITableView* fields = nested->tableView();
    ASSERT_TRUE(UIFormDriver(fields).typeInto(rowTitled(fields, "Display Name")->indexPath, " after"));
    ASSERT_TRUE(UIFormDriver(fields).typeInto(rowTitled(fields, "Password")->indexPath, "pw"));
    ZSmartPtr<CYSettingsModel> edited = nested->settings();
    ASSERT_TRUE(m_driver->tapBarButton(button));
    settle();
    EXPECT_EQ(top(), static_cast<UIViewController*>(m_editor.get()));
    ZSmartPtr<ZObject> value = model->objectForKey(str("k.sub").get());
    if (std::string(button) == "Cancel") {
      EXPECT_EQ(value.get(), static_cast<ZObject*>(inner.get())) << "the parent's value as it was";
    } else {
      EXPECT_EQ(value.get(), static_cast<ZObject*>(edited.get())) << "the nested copy";
    }
  }
  EXPECT_EQ(textOf(inner->name()), "Before");
  EXPECT_TRUE(m_delegate->calls.empty()) << "a nested editor's answers are the parent's";
}

// --- Done, Cancel and Delete

TEST_F(EditorInteraction, DoneShowsOnlyTheFirstValidationError) {
  ZSmartPtr<FormModel> model = formOf({item("string", "k.host")});
  model->setErrors({"errorServerHost", "errorServerPort"});
  m_editor = open(model.get());
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  settle();
  const std::optional<UIDriver::Alert> alert = m_driver->alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, "Error");
  EXPECT_EQ(alert->message, "Please enter server hostname or IP address") << "the first error, through the labels";
  EXPECT_EQ(alert->actions, std::vector<std::string>{"OK"});
  EXPECT_EQ(alert->styles, std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel});
  EXPECT_TRUE(m_delegate->calls.empty());
  ASSERT_TRUE(m_driver->tapAlertAction("OK"));
  settle();
  EXPECT_EQ(top(), static_cast<UIViewController*>(m_editor.get())) << "the editor stays open";

  model->setErrors({});
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  EXPECT_EQ(m_delegate->calls, std::vector<std::string>{"finish"});
}

TEST_F(EditorInteraction, DoneAndCancelTakeTheKeyboardFromAnyField) {
  for (const char* type : {"string", "multiline"}) {
    for (const char* button : {"Done", "Cancel"}) {
      SCOPED_TRACE(std::string(type) + " " + button);
      m_delegate->calls.clear();
      ZSmartPtr<FormModel> model = formOf({item(type, "k.text")});
      m_editor = open(model.get());
      ASSERT_TRUE(rows().typeInto({0, 0}, "x"));
      ASSERT_TRUE(m_driver->tapBarButton(button));
      EXPECT_FALSE(rows().row({0, 0}).controlIsFirstResponder);
      EXPECT_EQ(m_delegate->calls.size(), 1u);
    }
  }
}

// The delete button under the form, as a tap sends it.
void tapDeleteButton(CYSettingsController* editor) {
  auto* button = zCastBorrowed<UIButton>(editor->tableView()->tableFooterView()->subviews().at(0).get());
  ASSERT_TRUE(button);
  button->sendActionsForControlEvents(kUIControlEventTouchUpInside);
}

TEST_F(EditorInteraction, TheDeleteButtonAsksBeforeTheDelegateIsTold) {
  ZSmartPtr<FormModel> model = formOf({item("string", "name")});
  ZSmartPtr<CYSettingsController> editor = CYSettingsController::create(model.get(), nullptr, nullptr, m_list.get());
  editor->setShowsDeleteButton(true);
  editor->setDeleteButtonTitle(str("Delete Computer").get());
  editor->setDeleteConfirmMessage(str("The computer goes from every device.").get());
  editor->setDelegate(m_delegate.get());
  m_navigation = UINavigationController::createWithRootViewController(editor.get());
  m_driver->show(m_navigation.get());
  for (const char* answer : {"Cancel", "Delete"}) {
    SCOPED_TRACE(answer);
    tapDeleteButton(editor.get());
    settle();
    const std::optional<UIDriver::Alert> alert = m_driver->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Delete Computer");
    EXPECT_EQ(alert->message, "The computer goes from every device.");
    EXPECT_EQ(alert->actions, (std::vector<std::string>{"Cancel", "Delete"}));
    EXPECT_EQ(alert->styles,
              (std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel, kUIAlertActionStyleDestructive}));
    ASSERT_TRUE(m_driver->tapAlertAction(answer));
    settle();
  }
  EXPECT_EQ(m_delegate->calls, std::vector<std::string>{"delete"});
  EXPECT_EQ(m_delegate->editor, editor.get());
}

TEST_F(EditorInteraction, AnOpenerThatConfirmsDeletionsGetsNoAlertOfTheEditors) {
  const ZSmartPtr<RecordingDelegate> asking = RecordingDelegate::create(true);
  ZSmartPtr<FormModel> model = formOf({item("string", "name")});
  ZSmartPtr<CYSettingsController> editor = CYSettingsController::create(model.get(), nullptr, nullptr, m_list.get());
  editor->setShowsDeleteButton(true);
  editor->setDelegate(asking.get());
  m_navigation = UINavigationController::createWithRootViewController(editor.get());
  m_driver->show(m_navigation.get());
  tapDeleteButton(editor.get());
  settle();
  EXPECT_EQ(m_driver->alertsPresented(), 0);
  EXPECT_EQ(asking->calls, std::vector<std::string>{"askDelete"});
}

// --- The keyboard

TEST_F(EditorInteraction, TheKeyboardGoesToTheFirstFieldOnce) {
  ZSmartPtr<FormModel> model =
      formOf({item("string", "k.first"), item("string", "k.name", {{"isFirstResponder", ZNumber::trueNumber()}})});
  m_editor = open(model.get());
  EXPECT_FALSE(rows().row({0, 1}).controlIsFirstResponder) << "not before it is asked for";
  m_editor->activateResponder();
  EXPECT_TRUE(rows().row({0, 1}).controlIsFirstResponder);
  m_editor->resignResponder();
  m_editor->activateResponder();
  EXPECT_FALSE(rows().row({0, 1}).controlIsFirstResponder) << "a second call gives nothing";
}

TEST_F(EditorInteraction, AnEditorCanGiveTheKeyboardItselfWhenItAppears) {
  ZSmartPtr<FormModel> model = formOf({item("string", "name", {{"isFirstResponder", ZNumber::trueNumber()}})});
  ZSmartPtr<CYSettingsController> editor = CYSettingsController::create(model.get(), nullptr, nullptr, m_list.get());
  editor->setActivateResponderOnViewAppear(true);
  m_navigation = UINavigationController::createWithRootViewController(editor.get());
  m_driver->show(m_navigation.get());
  settle();
  EXPECT_TRUE(UIFormDriver(editor->tableView()).row({0, 0}).controlIsFirstResponder);
}

TEST_F(EditorInteraction, AFormWithoutAFirstFieldGivesTheKeyboardToNone) {
  ZSmartPtr<FormModel> model = formOf({item("string", "k.plain")});
  m_editor = open(model.get());
  m_editor->activateResponder();
  EXPECT_FALSE(m_editor->responderField());
  EXPECT_FALSE(rows().row({0, 0}).controlIsFirstResponder);
}

}  // namespace
}  // namespace settings_ui_test
