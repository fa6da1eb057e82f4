#pragma once
// What the settings editor tests share: the credential-form fixture (its
// application settings and in-memory keychain) with a server list of the
// test's own that holds two groups, an SSH server, an RD gateway and a
// shared credential for rows to refer to.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/CYSettingsTable.h"
#include "tests/settings/AuthFormTestSupport.h"

namespace settings_ui_test {

using settings_test::str;
using settings_test::textOf;

constexpr char kGroupA[] = "AAAAAAAA-0000-0000-0000-00000000000A";
constexpr char kGroupB[] = "BBBBBBBB-0000-0000-0000-00000000000B";

class EditorFixture : public settings_test::AuthFormTest {
 protected:
  void SetUp() override {
    AuthFormTest::SetUp();
    for (const char* folder : {"servers", "screenshots", "sshKeys", "deviceProperties"}) {
      std::filesystem::create_directories(m_folder.path(folder));
    }
    m_list = ZSmartPtr<CYServerList>(new CYServerList());
    m_list->useKeychain(m_keychain.get());
    m_list->init(str(m_folder.path("servers")).get(), nullptr, str(m_folder.path("screenshots")).get(),
                 str(m_folder.path("sshKeys")).get(), str(m_folder.path("deviceProperties")).get(), nullptr,
                 str("com.calyra.Calyra").get(), str("zo-diz").get(), str("1").get(), nullptr);
    m_list->setCloudStorageType(0);
    m_list->addScanner(CYNetScannerStored::create(m_list.get(), str(kGroupA).get(), str("Office").get()).get());
    m_list->addScanner(CYNetScannerStored::create(m_list.get(), str(kGroupB).get(), str("Lab").get()).get());

    m_sshServer = SSHServerSettings::create(m_keychain.get());
    m_sshServer->setObjectForKey(str("jump.example").get(), str("ssh.tunnelHost").get());
    m_sshServer->setObjectForKey(str("ops").get(), str("ssh.tunnelUsername").get());
    m_list->storeSSHServer(m_sshServer.get(), false);
    m_gateway = RDGServerSettings::create(m_keychain.get());
    m_gateway->setObjectForKey(str("gw.example").get(), str("rdp.tsgHost").get());
    m_list->storeRDGateway(m_gateway.get(), false);
    m_credential = CYCommonCredential::create(m_keychain.get());
    m_credential->setObjectForKey(str("Admin login").get(), str("name").get());
    m_list->storeCommonCredential(m_credential.get());
  }

  ZSmartPtr<CYServerList> m_list;
  ZSmartPtr<SSHServerSettings> m_sshServer;
  ZSmartPtr<RDGServerSettings> m_gateway;
  ZSmartPtr<CYCommonCredential> m_credential;
};

using Form = std::function<void(ZMutableArray* items)>;

// A model whose form and key descriptions a test gives. Its copy is the
// model itself, so a test changes the form an open editor shows.
class FormModel : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "FormModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FormModel, CYSettingsModel>(this, name); }

  static ZSmartPtr<FormModel> create(Form form = nullptr) {
    return ZSmartPtr<FormModel>(new FormModel(std::move(form)));
  }

  ZSmartPtr<ZObject> copy() const override { return ZSmartPtr<ZObject>(const_cast<FormModel*>(this)); }
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override { return m_values->objectForKey(key); }
  int32_t setObjectForKey(ZObject* value, const ZString* key) override {
    m_values->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
    return 0;
  }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary*) override {
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    if (m_form) m_form(items.get());
    return items;
  }
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override {
    ZSmartPtr<ZDictionary> found = m_descriptions->objectForKeyAs<ZDictionary>(key);
    return found ? zMutableCopyAs<ZMutableDictionary>(found.get()) : nullptr;
  }
  // One error per message given, in order, on the key "k.error".
  ZSmartPtr<ZMutableArray> validate() override {
    ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
    for (const std::string& message : m_errors)
      addValidationError(errors.get(), this, str("k.error").get(), str(message.c_str()).get());
    return errors;
  }
  void setErrors(std::vector<std::string> messages) { m_errors = std::move(messages); }

  void set(const char* key, ZObject* value) { setObjectForKey(value, str(key).get()); }
  void describe(const char* key, ZDictionary* description) {
    m_descriptions->setObjectForKey(description, str(key).get());
  }

 private:
  explicit FormModel(Form form) : m_form(std::move(form)) {}

  Form m_form;
  std::vector<std::string> m_errors;
  ZSmartPtr<ZMutableDictionary> m_values = ZMutableDictionary::create();
  ZSmartPtr<ZMutableDictionary> m_descriptions = ZMutableDictionary::create();
};

// What a row shows, from whichever side: the records' table, the editor's
// cell content or the cell on screen, put in the same words so two sides
// compare line by line.
struct ShownRow {
  std::string type;
  std::string key;
  bool presented = true;
  std::string title;
  std::string text;
  std::string placeholder;
  std::string detail;
  bool disabled = false;
  bool first = false;
  bool capitalized = false;
  bool on = false;
  bool checked = false;
  bool opens = false;
};

inline bool isTextType(const std::string& type) {
  return type == "string" || type == "password" || type == "ipaddress" || type == "int" || type == "multiline";
}

// Rows whose tap opens another screen; a button acts on the spot, an in-place
// choice stores itself, and a submodel row always shows where it leads.
inline bool navigates(const std::string& type) {
  return type != "selectInPlaceItem" && type != "submodel" && type != "button";
}

inline std::string inQuotes(const std::string& value) { return "\"" + value + "\""; }

inline std::string lineOf(const ShownRow& row) {
  const std::string& type = row.type;
  std::string line = type + (row.key.empty() ? "" : " " + row.key);
  if (!row.presented) return line + " (none)";
  if (type != "multiline") line += " title=" + inQuotes(row.title);
  if (isTextType(type)) {
    line += " text=" + inQuotes(row.text);
    if (type != "multiline") line += " placeholder=" + inQuotes(row.placeholder);
    line += row.disabled ? " disabled" : "";
    line += row.first ? " first" : "";
    line += row.capitalized ? " capitalized" : "";
  } else if (type == "bool") {
    line += row.on ? " on" : " off";
    line += row.disabled ? " disabled" : "";
  } else if (type == "select" || type == "multiselect" || type == "privatekey") {
    line += " detail=" + inQuotes(row.detail);
  } else if (type == "selectInPlaceItem") {
    line += row.checked ? " checked" : "";
  }
  if (navigates(type) && row.opens) line += " opens";
  return line;
}

// The table's row; withKey names its key, withFirst its first-responder
// mark, and a masked password shows as many bullets as it has units.
inline ShownRow shownFromTable(const CYSettingsTableRow& row, bool withKey, bool withFirst, bool maskPasswords) {
  ShownRow shown;
  shown.type = textOf(row.type);
  if (withKey) shown.key = textOf(row.key);
  shown.presented = row.isPresented;
  shown.title = row.title ? textOf(row.title) : "";
  shown.text = row.detail ? textOf(row.detail) : "";
  if (maskPasswords && shown.type == "password" && row.detail) {
    shown.text.clear();
    for (int64_t i = 0; i < row.detail->length(); ++i) shown.text += "\xE2\x97\x8F";
  }
  shown.placeholder = row.placeholder ? textOf(row.placeholder) : "";
  shown.detail = shown.text;
  shown.disabled = row.isDisabled;
  shown.first = withFirst && row.isFirstResponder;
  shown.capitalized = row.capitalizesWords;
  shown.on = row.isOn;
  shown.checked = row.isChecked;
  shown.opens = row.tap != CYSettingsTap::kNothing && row.tap != CYSettingsTap::kStored;
  return shown;
}

// A title or footer as drawn: none when empty.
inline std::string drawn(const ZString* text) { return text && text->length() > 0 ? textOf(text) : ""; }

}  // namespace settings_ui_test
