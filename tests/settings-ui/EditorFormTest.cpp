// The editor's form against the records' own UI-free table: every form the
// application opens shows the same sections, titles, footers and rows, and
// each row's cell the title, text, detail, switch, check mark and
// disclosure the table gives it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings-ui/CYSettingsCellContent.h"
#include "app/settings-ui/CYSettingsSections.h"
#include "app/settings/CYAuthModel.h"
#include "app/settings/CYSettingsTable.h"
#include "tests/settings-ui/SettingsUITestSupport.h"

namespace settings_ui_test {
namespace {

using settings_test::num;
using settings_test::numbers;
using settings_test::text;
using settings_test::Values;
using settings_test::yes;

std::string quoted(const ZString* value) { return value ? "\"" + textOf(value) + "\"" : "-"; }

bool opens(CYSettingsTap tap) { return tap != CYSettingsTap::kNothing && tap != CYSettingsTap::kStored; }

// Rows whose tap opens another screen; a button acts on the spot, an in-place
// choice stores itself, and a submodel row always shows where it leads.
bool navigates(const std::string& type) {
  return type != "selectInPlaceItem" && type != "submodel" && type != "button";
}

bool isTextType(const std::string& type) {
  return type == "string" || type == "password" || type == "ipaddress" || type == "int" || type == "multiline";
}

// One row as the table gives it and as the editor's cell shows it, in the
// same words, so a difference reads as one line.
std::string oracleLine(const CYSettingsTableRow& row) {
  const std::string type = textOf(row.type);
  std::string line = type + " " + textOf(row.key);
  if (!row.isPresented) return line + " (none)";
  if (type != "multiline") line += " title=" + quoted(row.title.get());
  if (isTextType(type)) {
    line += " text=" + quoted(row.detail.get());
    if (type != "multiline") line += " placeholder=" + quoted(row.placeholder.get());
    line += row.isDisabled ? " disabled" : "";
    line += row.isFirstResponder ? " first" : "";
    line += row.capitalizesWords ? " capitalized" : "";
  } else if (type == "bool") {
    line += row.isOn ? " on" : " off";
    line += row.isDisabled ? " disabled" : "";
  } else if (type == "select" || type == "multiselect" || type == "privatekey") {
    line += " detail=" + quoted(row.detail.get());
  } else if (type == "selectInPlaceItem") {
    line += row.isChecked ? " checked" : "";
  }
  if (navigates(type) && opens(row.tap)) line += " opens";
  return line;
}

std::string cellLine(const CYSettingsCellContent& cell) {
  const std::string type = textOf(cell.type);
  std::string line = type + " " + textOf(cell.key);
  if (cell.style == CYCellStyle::kValue1 && cell.control == CYCellControl::kNone && !cell.title && !cell.detail &&
      std::string(cell.reuseIdentifier) == "cellId" && type != "hint") {
    return line + " (none)";
  }
  if (type != "multiline") line += " title=" + quoted(cell.title.get());
  if (isTextType(type)) {
    line += " text=" + quoted(cell.text.get());
    if (type != "multiline") line += " placeholder=" + quoted(cell.placeholder.get());
    line += cell.controlEnabled ? "" : " disabled";
    line += cell.isFirstResponder ? " first" : "";
    line += cell.capitalization == CYCellCapitalization::kSentences ? " capitalized" : "";
  } else if (type == "bool") {
    line += cell.switchOn ? " on" : " off";
    line += cell.controlEnabled ? "" : " disabled";
  } else if (type == "select" || type == "multiselect" || type == "privatekey") {
    line += " detail=" + quoted(cell.detail.get());
  } else if (type == "selectInPlaceItem") {
    line += cell.accessory == CYCellAccessory::kCheckmark ? " checked" : "";
  }
  if (navigates(type) && cell.accessory == CYCellAccessory::kDisclosureIndicator) line += " opens";
  return line;
}

std::string drawn(const ZString* text) { return text && text->length() > 0 ? textOf(text) : "(none)"; }

// The whole form both ways.
struct Screens {
  std::string oracle;
  std::string editor;
};

Screens screensOf(CYSettingsModel* model, const char* kind, const ZDictionary* options, CYServerList* list) {
  Screens screens;
  ZSmartPtr<ZString> kindText = kind ? str(kind) : nullptr;
  ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(model, kindText.get(), options);
  for (const CYSettingsTableSection& section : table->sections()) {
    screens.oracle += "section " + drawn(section.title.get()) + " footer " + drawn(section.footer.get()) + "\n";
    for (const CYSettingsTableRow& row : section.rows) screens.oracle += "  " + oracleLine(row) + "\n";
  }
  CYSettingsSections sections;
  sections.build(model, kindText.get(), options);
  for (uint64_t s = 0; s < sections.sectionCount(); ++s) {
    screens.editor +=
        "section " + drawn(sections.titleAt(s).get()) + " footer " + drawn(sections.footerAt(s).get()) + "\n";
    for (uint64_t r = 0; r < sections.rowCount(s); ++r) {
      const CYSettingsCellContent cell = cySettingsCellContent(model, list, sections.rowAt(s, r),
                                                               static_cast<int64_t>(s), static_cast<int64_t>(r), false);
      screens.editor += "  " + cellLine(cell) + "\n";
    }
  }
  return screens;
}

class EditorMatchesTable : public EditorFixture {
 protected:
  void expectSame(CYSettingsModel* model, const char* kind, const ZDictionary* options = nullptr) {
    ASSERT_TRUE(model);
    const Screens screens = screensOf(model, kind, options, m_list.get());
    EXPECT_FALSE(screens.oracle.empty());
    EXPECT_EQ(screens.editor, screens.oracle);
  }

  // A computer of the type with a few values that show further rows.
  ZSmartPtr<RFBServerSettings> computer(const char* type, const Values& values) {
    Values all = {{"name", text("Office")}};
    all.insert(all.end(), values.begin(), values.end());
    return record(type, all);
  }
};

struct ComputerCase {
  const char* name;
  const char* type;
  Values values;
};

const std::vector<ComputerCase>& computerCases() {
  static const std::vector<ComputerCase> cases = {
      {"VNC", "connectionTypeVNC", {}},
      {"VNC with tunnel and groups",
       "connectionTypeVNC",
       {{"ssh.useTunnel", yes()}, {"categories", numbers({})}, {"securityType", num(30)}}},
      {"RDP", "connectionTypeRDP", {}},
      {"RDP with gateway", "connectionTypeRDP", {{"rdp.tsgEnabled", yes()}, {"rdp.performanceProfile", num(3)}}},
      {"VELA", "connectionTypeCYP", {}},
      {"VELA with tunnel", "connectionTypeCYP", {{"ssh.useTunnel", yes()}}},
  };
  return cases;
}

TEST_F(EditorMatchesTable, ComputerFormsInBothKinds) {
  for (const ComputerCase& c : computerCases()) {
    for (const char* kind : {CYSettingsModel::kModelKindIOS, CYSettingsModel::kModelKindIOSLive}) {
      SCOPED_TRACE(std::string(c.name) + " " + kind);
      ZSmartPtr<RFBServerSettings> record = computer(c.type, c.values);
      expectSame(record.get(), kind);
    }
  }
}

TEST_F(EditorMatchesTable, SharedItemForms) {
  SCOPED_TRACE("SSH server");
  expectSame(m_sshServer.get(), "kNetScannerModel");
  ZSmartPtr<SSHServerSettings> keyed = SSHServerSettings::create(m_keychain.get());
  keyed->setObjectForKey(str("ssh.tunnelAuthType.publickey").get(), str("ssh.tunnelAuthType").get());
  expectSame(keyed.get(), "kNetScannerModel");
  SCOPED_TRACE("RD gateway");
  expectSame(m_gateway.get(), "kNetScannerModel");
  ZSmartPtr<RDGServerSettings> separate = RDGServerSettings::create(m_keychain.get());
  separate->setObjectForKey(ZNumber::falseNumber().get(), str("rdp.tsgUseSameCredentials").get());
  expectSame(separate.get(), "kNetScannerModel");
  SCOPED_TRACE("shared credential");
  expectSame(m_credential.get(), "kNetScannerModel");
  SCOPED_TRACE("group");
  expectSame(m_list->groupWithUID(str(kGroupA).get()).get(), "kNetScannerModel");
}

TEST_F(EditorMatchesTable, CredentialForms) {
  struct Case {
    const char* name;
    const char* type;
    Values values;
  };
  const Case cases[] = {
      {"VNC password", "connectionTypeVNC", {{"supportedSecurityTypes", numbers({1, 2, 30, 113})}}},
      {"macOS login", "connectionTypeVNC", {{"supportedSecurityTypes", numbers({2, 30})}, {"securityType", num(30)}}},
      {"Ultra", "connectionTypeVNC", {{"supportedSecurityTypes", numbers({113, 2})}, {"securityType", num(113)}}},
      {"RDP", "connectionTypeRDP", {}},
      {"VELA access code", "connectionTypeCYP", {{"cyp.allowedAuthTypes", numbers({5, 6})}}},
      {"VELA system logon", "connectionTypeCYP", {{"cyp.allowedAuthTypes", numbers({6})}, {"cyp.authType", num(6)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBServerSettings> computer = record(c.type, c.values);
    expectSame(form(computer.get()).get(), nullptr);
  }
  ZSmartPtr<RFBServerSettings> vnc = record("connectionTypeVNC", {});
  SCOPED_TRACE("SSH tunnel");
  expectSame(form(vnc.get(), m_sshServer.get()).get(), nullptr);
  SCOPED_TRACE("RD gateway");
  ZSmartPtr<RFBServerSettings> rdp = record("connectionTypeRDP", {});
  expectSame(form(rdp.get(), nullptr, m_gateway.get()).get(), nullptr);
}

}  // namespace
}  // namespace settings_ui_test
