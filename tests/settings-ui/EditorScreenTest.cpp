// The settings editor on screen, read through the form driver as a person
// sees it: every form's sections, titles, footers and cells against the
// records' own table, cells reused between every two kinds of row, the
// table footers, and one picture per protocol's form.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings-ui/CYSettingsCells.h"
#include "app/settings-ui/CYSettingsController.h"
#include "app/settings-ui/CYTextField.h"
#include "app/settings/CYSettingsTable.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIFormDriver.h"
#include "tests/settings-ui/EditorDriving.h"
#include "tests/settings-ui/FolderResources.h"
#include "tests/settings-ui/SettingsUITestSupport.h"
#include "tests/support/UIDriver.h"

namespace settings_ui_test {
namespace {

using settings_test::num;
using settings_test::numbers;
using settings_test::text;
using settings_test::Values;
using settings_test::yes;

// The cell on screen, in the table's words.
std::string screenLine(const std::string& type, const UIFormRow& row) {
  ShownRow shown;
  shown.type = type;
  shown.title = row.title;
  shown.text = type == "password" ? row.shownText : row.text;
  // The cell's layouts alternate a leading blank before the placeholder.
  shown.placeholder = row.placeholder.rfind(' ', 0) == 0 ? row.placeholder.substr(1) : row.placeholder;
  shown.detail = row.detail;
  shown.disabled = !row.controlEnabled;
  shown.capitalized = row.capitalization == UITextAutocapitalizationType::kSentences;
  shown.on = row.switchOn;
  shown.checked = row.accessory == UITableViewCellAccessoryType::kCheckmark;
  shown.opens = row.accessory == UITableViewCellAccessoryType::kDisclosureIndicator;
  return lineOf(shown);
}

// Every row's facts as one line, for comparing two screens whole.
std::string factsLine(const UIFormRow& row) {
  std::string line =
      row.cellClass + " " + row.reuseIdentifier + " style=" + std::to_string(int(row.style)) +
      " title=" + inQuotes(row.title) + " detail=" + inQuotes(row.detail) +
      " colour=" + std::to_string(row.titleColor.red) + "," + std::to_string(row.titleColor.green) +
      " image=" + std::to_string(row.hasImage) + " accessory=" + std::to_string(int(row.accessory)) +
      " view=" + std::to_string(row.hasAccessoryView) + " selection=" + std::to_string(int(row.selectionStyle)) +
      " control=" + std::to_string(int(row.control)) + " enabled=" + std::to_string(row.controlEnabled) +
      " tag=" + std::to_string(row.controlTag) + " on=" + std::to_string(row.switchOn) +
      " slider=" + std::to_string(row.sliderValue) + "/" + std::to_string(row.sliderMinimum) + "/" +
      std::to_string(row.sliderMaximum) + " text=" + inQuotes(row.text) + " shown=" + inQuotes(row.shownText) +
      " placeholder=" + inQuotes(row.placeholder) + " keyboard=" + std::to_string(int(row.keyboardType)) +
      " caps=" + std::to_string(int(row.capitalization)) + " clear=" + std::to_string(int(row.clearButtonMode));
  return line;
}

class EditorScreen : public EditorHost {
 protected:
  ZSmartPtr<CYSettingsController> open(ZObject* model, const char* kind, const ZDictionary* options = nullptr) {
    ZSmartPtr<ZString> kindText = kind ? str(kind) : nullptr;
    ZSmartPtr<CYSettingsController> editor = CYSettingsController::create(model, kindText.get(), options, m_list.get());
    if (editor) m_driver->show(editor.get());
    return editor;
  }

  // The screen against the table, section by section and row by row.
  void expectSameAsTable(CYSettingsModel* model, const char* kind) {
    ASSERT_TRUE(model);
    ZSmartPtr<CYSettingsController> editor = open(model, kind);
    ASSERT_TRUE(editor) << model->className();
    ZSmartPtr<ZString> kindText = kind ? str(kind) : nullptr;
    ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(model, kindText.get(), nullptr);
    std::string expected;
    for (const CYSettingsTableSection& section : table->sections()) {
      expected +=
          "section " + inQuotes(drawn(section.title.get())) + " footer " + inQuotes(drawn(section.footer.get())) + "\n";
      for (const CYSettingsTableRow& row : section.rows)
        expected += "  " + lineOf(shownFromTable(row, false, false, true)) + "\n";
    }
    const std::vector<UIFormSection> form = UIFormDriver(editor->tableView()).form();
    std::string seen;
    for (size_t s = 0; s < form.size(); ++s) {
      seen += "section " + inQuotes(form[s].header) + " footer " + inQuotes(form[s].footer) + "\n";
      for (size_t r = 0; r < form[s].rows.size(); ++r) {
        const CYSettingsTableRow* row = table->rowAt(s, r);
        seen += "  " + screenLine(row ? textOf(row->type) : "?", form[s].rows[r]) + "\n";
      }
    }
    EXPECT_EQ(seen, expected);
  }

  ZSmartPtr<RFBServerSettings> computer(const char* type, const Values& values) {
    Values all = {{"name", text("Office")}};
    all.insert(all.end(), values.begin(), values.end());
    return record(type, all);
  }
};

TEST_F(EditorScreen, ComputerFormsShowWhatTheTableHolds) {
  const std::vector<std::pair<const char*, Values>> computers = {
      {"connectionTypeVNC", {}}, {"connectionTypeVNC", {{"ssh.useTunnel", yes()}, {"securityType", num(30)}}},
      {"connectionTypeRDP", {}}, {"connectionTypeRDP", {{"rdp.tsgEnabled", yes()}, {"rdp.performanceProfile", num(3)}}},
      {"connectionTypeCYP", {}},
  };
  for (const auto& [type, values] : computers) {
    for (const char* kind : {CYSettingsModel::kModelKindIOS, CYSettingsModel::kModelKindIOSLive}) {
      SCOPED_TRACE(std::string(type) + " " + kind);
      ZSmartPtr<RFBServerSettings> record = computer(type, values);
      expectSameAsTable(record.get(), kind);
    }
  }
}

TEST_F(EditorScreen, SharedItemAndCredentialFormsShowWhatTheTableHolds) {
  expectSameAsTable(m_sshServer.get(), "kNetScannerModel");
  expectSameAsTable(m_gateway.get(), "kNetScannerModel");
  expectSameAsTable(m_credential.get(), "kNetScannerModel");
  ZSmartPtr<CYNetScannerStored> group =
      CYNetScannerStored::create(m_list.get(), str(kGroupA).get(), str("Office").get());
  expectSameAsTable(group.get(), "kNetScannerModel");
  ZSmartPtr<RFBServerSettings> vnc = record("connectionTypeVNC", {{"supportedSecurityTypes", numbers({2, 30})}});
  expectSameAsTable(form(vnc.get()).get(), nullptr);
  ZSmartPtr<RFBServerSettings> rdp = record("connectionTypeRDP", {});
  expectSameAsTable(form(rdp.get()).get(), nullptr);
  ZSmartPtr<RFBServerSettings> vela = record("connectionTypeCYP", {{"cyp.allowedAuthTypes", numbers({5, 6})}});
  expectSameAsTable(form(vela.get()).get(), nullptr);
  expectSameAsTable(form(vnc.get(), m_sshServer.get()).get(), nullptr);
  expectSameAsTable(form(rdp.get(), nullptr, m_gateway.get()).get(), nullptr);
}

TEST_F(EditorScreen, TheEditorWorksOnACopyAndTakesNewOptionsOnReload) {
  ZSmartPtr<RFBServerSettings> record = computer("connectionTypeVNC", {});
  ZSmartPtr<CYSettingsController> editor = open(record.get(), CYSettingsModel::kModelKindIOS);
  ASSERT_TRUE(editor);
  EXPECT_NE(editor->settings().get(), static_cast<CYSettingsModel*>(record.get()));
  editor->settings()->setObjectForKey(str("Changed").get(), str("name").get());
  EXPECT_EQ(textOf(record->stringForKey(str("name").get())), "Office");
  EXPECT_EQ(textOf(editor->settings()->stringForKey(str("name").get())), "Changed");

  // Hiding the groups row takes effect with the next reload only.
  UITableView* table = editor->tableView();
  const int64_t rows = table->numberOfRowsInSection(0);
  ZSmartPtr<ZMutableDictionary> options = ZMutableDictionary::create();
  options->setObjectForKey(ZNumber::trueNumber(), str(CYSettingsModel::kOptionHideCategorySelector));
  editor->setModelOptions(options.get());
  EXPECT_EQ(editor->sections().rowCount(0), static_cast<uint64_t>(rows));
  editor->reloadModel(true);
  EXPECT_EQ(table->numberOfRowsInSection(0), rows - 1);

  // A tapped row loses its highlight when the editor appears again.
  table->selectRowAtIndexPath({0, 1});
  editor->viewWillAppear(false);
  EXPECT_EQ(table->indexPathForSelectedRow(), UIIndexPath::notFound());

  EXPECT_FALSE(CYSettingsController::create(str("not a model").get(), nullptr, nullptr, m_list.get()));
}

TEST_F(EditorScreen, ASwitchStoresItsStateAndTheFormFollows) {
  ZSmartPtr<RFBServerSettings> record = computer("connectionTypeVNC", {});
  ZSmartPtr<CYSettingsController> editor = open(record.get(), CYSettingsModel::kModelKindIOS);
  UIFormDriver driver(editor->tableView());
  const std::vector<UIFormSection> before = driver.form();
  for (const UIFormSection& section : before) {
    for (const UIFormRow& row : section.rows) {
      if (row.title != "Store Thumbnail") continue;
      ASSERT_TRUE(row.switchOn);
      ASSERT_TRUE(driver.toggleSwitch(row.indexPath));
      // The working copy changed, the record given did not.
      EXPECT_FALSE(editor->settings()->boolForKey(str("privacy.storeThumbnail").get()));
      EXPECT_TRUE(record->boolForKey(str("privacy.storeThumbnail").get()));
      EXPECT_FALSE(driver.row(row.indexPath).switchOn);
      return;
    }
  }
  FAIL() << "no thumbnail switch";
}

TEST_F(EditorScreen, TableFootersShowTheDeleteButtonOrTheNote) {
  ZSmartPtr<RFBServerSettings> record = computer("connectionTypeVNC", {});
  ZSmartPtr<ZString> kind = str(CYSettingsModel::kModelKindIOS);
  ZSmartPtr<CYSettingsController> editor =
      CYSettingsController::create(record.get(), kind.get(), nullptr, m_list.get());
  editor->setShowsDeleteButton(true);
  editor->setDeleteButtonTitle(str("Delete Computer").get());
  m_driver->show(editor.get());
  UIView* footer = editor->tableView()->tableFooterView();
  ASSERT_TRUE(footer);
  auto* button = zCastBorrowed<UIButton>(footer->subviews().at(0).get());
  ASSERT_TRUE(button);
  EXPECT_EQ(textOf(button->currentTitle()), "Delete Computer");

  ZSmartPtr<CYSettingsController> noted = CYSettingsController::create(record.get(), kind.get(), nullptr, m_list.get());
  noted->setShowsDeleteButton(true);
  noted->setFooterText(str("Kept on this device").get());
  m_driver->show(noted.get());
  auto* label = zCastBorrowed<UILabel>(noted->tableView()->tableFooterView()->subviews().at(0).get());
  ASSERT_TRUE(label) << "the note takes the delete button's place";
  EXPECT_EQ(textOf(label->text()), "Kept on this device");
}

TEST_F(EditorScreen, APasswordShowsMaskedAndReadsBackThroughItsRealText) {
  ZSmartPtr<RFBServerSettings> vnc = computer("connectionTypeVNC", {{"securityType", num(2)}});
  vnc->setObjectForKey(str("pw").get(), str("vncPassword").get());
  ZSmartPtr<CYSettingsController> editor = open(vnc.get(), CYSettingsModel::kModelKindIOS);
  ASSERT_TRUE(editor);
  const std::optional<UIFormRow> row = rowTitled(editor->tableView(), "VNC Password");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->shownText, "\xE2\x97\x8F\xE2\x97\x8F");
  auto* cell = zCastBorrowed<CYTextAndEditCell>(editor->tableView()->cellForRowAtIndexPath(row->indexPath));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->textField()->mySecureTextEntry());
  EXPECT_EQ(textOf(cell->textField()->myText()), "pw");
}

TEST_F(EditorScreen, TheRowThatAsksForTheKeyboardGivesTheResponderField) {
  ZSmartPtr<RFBServerSettings> vnc = record("connectionTypeVNC", {{"supportedSecurityTypes", numbers({2, 30})}});
  ZSmartPtr<CYSettingsController> editor = open(form(vnc.get()).get(), nullptr);
  ASSERT_TRUE(editor);
  const std::optional<UIFormRow> row = rowTitled(editor->tableView(), "VNC Password");
  ASSERT_TRUE(row);
  auto* field = zCastBorrowed<CYTextField>(editor->responderField());
  ASSERT_TRUE(field) << "the password row asks for the keyboard";
  EXPECT_EQ(field->tag(), row->controlTag);
}

TEST_F(EditorScreen, TypedTextIsStoredTrimmedButAPasswordAsTyped) {
  ZSmartPtr<RFBServerSettings> vnc = computer("connectionTypeVNC", {{"securityType", num(2)}});
  ZSmartPtr<CYSettingsController> editor = open(vnc.get(), CYSettingsModel::kModelKindIOS);
  ASSERT_TRUE(editor);
  UITableView* table = editor->tableView();
  const std::optional<UIFormRow> host = rowTitled(table, "Host");
  const std::optional<UIFormRow> password = rowTitled(table, "VNC Password");
  const std::optional<UIFormRow> port = rowTitled(table, "Port");
  ASSERT_TRUE(host && password && port);
  ASSERT_TRUE(UIFormDriver(table).typeInto(host->indexPath, " x "));
  EXPECT_EQ(textOf(editor->settings()->stringForKey(str("address").get())), "host.example.test x");
  // Blanks at a password's ends are part of it.
  ASSERT_TRUE(UIFormDriver(table).typeInto(password->indexPath, " p "));
  EXPECT_EQ(textOf(editor->settings()->stringForKey(str("vncPassword").get())), " p ");
  ASSERT_TRUE(UIFormDriver(table).typeInto(port->indexPath, "8080"));
  EXPECT_EQ(editor->settings()->intForKey(str("port").get()), 8080);
}

// One row of every kind, each with what sets its cell apart.
std::vector<std::pair<std::string, ZSmartPtr<ZObject>>> everyKindOfRow(SSHServerSettings* ssh) {
  auto item = [](std::initializer_list<std::pair<const char*, ZSmartPtr<ZObject>>> fields) {
    ZSmartPtr<ZMutableDictionary> made = ZMutableDictionary::create();
    for (const auto& [key, value] : fields) made->setObjectForKey(value.get(), str(key));
    return ZSmartPtr<ZObject>(made);
  };
  auto list2 = [](const char* a, const char* b) {
    return ZSmartPtr<ZObject>(ZArray::createWithObjects(str(a), str(b)));
  };
  ZSmartPtr<ZObject> pairs = ZArray::createWithObjects(ZArray::createWithObjects(str("vnc"), ZNumber::trueNumber()));
  return {
      {"bool", item({{"type", text("bool")}, {"id", text("k.bool")}, {"value", yes()}, {"isDisabled", yes()}})},
      {"string", item({{"type", text("string")},
                       {"id", text("k.string")},
                       {"value", text("text")},
                       {"promptValue", text("prompt")},
                       {"isDisabled", yes()}})},
      {"name", ZSmartPtr<ZObject>(str("name"))},
      {"password", item({{"type", text("password")}, {"id", text("k.password")}, {"value", text("secret")}})},
      {"ipaddress", item({{"type", text("ipaddress")}, {"id", text("k.ip")}, {"value", text("10.0.0.1")}})},
      {"multiline", item({{"type", text("multiline")}, {"id", text("k.notes")}, {"value", text("a\nb")}})},
      {"int", item({{"type", text("int")}, {"id", text("k.int")}, {"value", num(5900)}})},
      {"select", item({{"type", text("select")},
                       {"id", text("k.select")},
                       {"values", list2("a", "b")},
                       {"friendlyValues", list2("Alpha", "Beta")},
                       {"value", text("b")}})},
      {"multiselect", item({{"type", text("multiselect")}, {"id", text("k.multi")}, {"value", pairs}})},
      {"selectInPlaceItem", item({{"type", text("selectInPlaceItem")},
                                  {"id", text("k.place")},
                                  {"value", text("x")},
                                  {"friendlyValue", text("Choice X")}})},
      {"privatekey", item({{"type", text("privatekey")},
                           {"id", text("k.key")},
                           {"value", ZSmartPtr<ZObject>(ZData::createWithBytes("k", 1))}})},
      {"imageSelect", item({{"type", text("imageSelect")}, {"id", text("k.image")}, {"value", text("checkmark.png")}})},
      {"serverListCategory",
       item({{"type", text("serverListCategory")}, {"id", text("k.group")}, {"value", text(kGroupA)}})},
      {"serverListCategories",
       item({{"type", text("serverListCategories")}, {"id", text("k.groups")}, {"value", list2(kGroupA, kGroupB)}})},
      {"hint", ZSmartPtr<ZObject>(str("hint.key"))},
      {"range", item({{"type", text("range")},
                      {"id", text("k.range")},
                      {"value", num(4)},
                      {"minValue", num(2)},
                      {"maxValue", num(9)}})},
      {"sshServer", item({{"type", text("sshServer")}, {"id", text("k.ssh")}, {"value", ssh->uid()}})},
      {"rdGatewayUID", item({{"type", text("rdGatewayUID")}, {"id", text("k.gw")}, {"isDisabled", yes()}})},
      {"commonCredentialUID", item({{"type", text("commonCredentialUID")}, {"id", text("k.cred")}})},
      {"submodel", item({{"type", text("submodel")}, {"id", text("k.sub")}})},
      {"button", item({{"type", text("button")}, {"id", text("k.button")}, {"icon", text("icon_calyra_blue.png")}})},
      {"destructive button", item({{"type", text("button")}, {"id", text("k.danger")}, {"isDestructive", yes()}})},
      {"unknown", item({{"type", text("noSuchType")}, {"id", text("k.unknown")}})},
  };
}

TEST_F(EditorScreen, ACellReusedAfterAnyOtherKindShowsOnlyItsOwnRow) {
  ArtworkScope artwork;
  const auto rows = everyKindOfRow(m_sshServer.get());
  ZSmartPtr<ZObject> shown;
  ZSmartPtr<FormModel> model = FormModel::create([&shown](ZMutableArray* items) {
    ZSmartPtr<ZMutableDictionary> header = ZMutableDictionary::create();
    header->setObjectForKey(str("sectionHeader"), str("type"));
    items->addObject(header);
    if (shown) items->addObject(shown);
  });
  ZSmartPtr<ZMutableDictionary> hint = ZMutableDictionary::create();
  hint->setObjectForKey(str("hint"), str("type"));
  model->describe("hint.key", hint.get());
  // Each kind as a new cell.
  std::vector<std::string> fresh;
  for (const auto& [name, row] : rows) {
    shown = row;
    ZSmartPtr<CYSettingsController> editor = open(model.get(), nullptr);
    fresh.push_back(factsLine(UIFormDriver(editor->tableView()).row({0, 0})));
  }
  ZSmartPtr<CYSettingsController> editor = open(model.get(), nullptr);
  UITableView* table = editor->tableView();
  for (size_t before = 0; before < rows.size(); ++before) {
    for (size_t after = 0; after < rows.size(); ++after) {
      shown = rows[before].second;
      editor->reloadModel(true);
      UIFormDriver(table).row({0, 0});
      shown = rows[after].second;
      editor->reloadModel(true);
      EXPECT_EQ(factsLine(UIFormDriver(table).row({0, 0})), fresh[after])
          << rows[after].first << " after " << rows[before].first;
    }
  }
}

TEST_F(EditorScreen, EachProtocolsFormLooksAsItsGolden) {
  ArtworkScope artwork;
  for (const char* type : {"connectionTypeVNC", "connectionTypeRDP", "connectionTypeCYP"}) {
    SCOPED_TRACE(type);
    ZSmartPtr<RFBServerSettings> record = computer(type, {{"address", text("office.example")}});
    ZSmartPtr<CYSettingsController> editor = open(record.get(), CYSettingsModel::kModelKindIOS);
    ASSERT_TRUE(editor);
    m_driver->pump();
    expectLooksAsGolden(editor->tableView(), std::string("settings-ui/form-") + type);
  }
}

}  // namespace
}  // namespace settings_ui_test
