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

// The editor's cell content of a row, in the table's words.
std::string cellLine(const CYSettingsCellContent& cell) {
  ShownRow shown;
  shown.type = textOf(cell.type);
  shown.key = textOf(cell.key);
  shown.presented = !(cell.style == CYCellStyle::kValue1 && cell.control == CYCellControl::kNone && !cell.title &&
                      !cell.detail && std::string(cell.reuseIdentifier) == "cellId" && shown.type != "hint");
  shown.title = cell.title ? textOf(cell.title) : "";
  shown.text = cell.text ? textOf(cell.text) : "";
  shown.placeholder = cell.placeholder ? textOf(cell.placeholder) : "";
  shown.detail = cell.detail ? textOf(cell.detail) : "";
  shown.disabled = !cell.controlEnabled;
  shown.first = cell.isFirstResponder;
  shown.capitalized = cell.capitalization == CYCellCapitalization::kSentences;
  shown.on = cell.switchOn;
  shown.checked = cell.accessory == CYCellAccessory::kCheckmark;
  shown.opens = cell.accessory == CYCellAccessory::kDisclosureIndicator;
  return lineOf(shown);
}

std::string drawnOrNone(const ZString* text) {
  const std::string shown = drawn(text);
  return shown.empty() ? "(none)" : shown;
}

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
    screens.oracle +=
        "section " + drawnOrNone(section.title.get()) + " footer " + drawnOrNone(section.footer.get()) + "\n";
    for (const CYSettingsTableRow& row : section.rows)
      screens.oracle += "  " + lineOf(shownFromTable(row, true, true, false)) + "\n";
  }
  CYSettingsSections sections;
  sections.build(model, kindText.get(), options);
  for (uint64_t s = 0; s < sections.sectionCount(); ++s) {
    screens.editor += "section " + drawnOrNone(sections.titleAt(s).get()) + " footer " +
                      drawnOrNone(sections.footerAt(s).get()) + "\n";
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
