// An SSH private key imported into a "privatekey" row: from the pasteboard's
// plain-text entries, or from a file of the Documents folder picked in the
// key file list, with the exact alert texts for what is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings-ui/CYSettingsController.h"
#include "foundation/ZSystemDirectories.h"
#include "foundation/ZSystemDirectoriesXDG.h"
#include "platform/UIKit/UIPasteboard.h"
#include "tests/settings-ui/EditorDriving.h"
#include "tests/settings-ui/TestKeys.h"

namespace settings_ui_test {
namespace {

constexpr char kKey[] = "k.key";
constexpr char kPasteboardRefused[] =
    "Failed to import SSH private key from pasteboard. Please make sure it's in the supported format.";
constexpr char kPasteboardEmpty[] = "Pasteboard does not contain SSH private key.";
constexpr char kWrongFile[] = "Wrong private key file";

ZSmartPtr<ZDictionary> item(std::initializer_list<std::pair<const char*, const char*>> fields) {
  ZSmartPtr<ZMutableDictionary> made = ZMutableDictionary::create();
  for (const auto& [name, value] : fields) made->setObjectForKey(str(value), str(name));
  return made;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class KeyImport : public EditorOnScreen {
 protected:
  void SetUp() override {
    EditorOnScreen::SetUp();
    ZSystemDirectoriesXDG::setRootDirectory(str(m_folder.path("app")).get());
    m_documents = ZSystemDirectories::create()->documentsDirectory()->utf8String();
    if (m_documents.ends_with('/')) m_documents.pop_back();
    ASSERT_TRUE(std::filesystem::is_directory(m_documents));
    m_model = FormModel::create([](ZMutableArray* items) {
      items->addObject(item({{"type", "sectionHeader"}, {"value", "Key"}}));
      items->addObject(item({{"type", "privatekey"}, {"id", kKey}}));
    });
    m_editor = open(m_model.get());
    ASSERT_TRUE(m_editor);
  }
  void TearDown() override {
    m_editor = nullptr;
    UIPasteboard::generalPasteboard()->setString(nullptr);
    ZSystemDirectoriesXDG::setRootDirectory(nullptr);
    EditorOnScreen::TearDown();
  }

  // Taps the key row and answers the question where from.
  void importFrom(const char* source) {
    ASSERT_TRUE(UIFormDriver(m_editor->tableView()).tapRow({0, 0}));
    settle();
    const std::optional<UIDriver::Alert> question = m_driver->alert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title, "");
    EXPECT_EQ(question->message, "Import SSH key from:");
    EXPECT_EQ(question->actions, (std::vector<std::string>{"Pasteboard", "iTunes File Sharing", "Cancel"}));
    EXPECT_EQ(question->styles, (std::vector<UIAlertActionStyle>{kUIAlertActionStyleDefault, kUIAlertActionStyleDefault,
                                                                 kUIAlertActionStyleCancel}));
    ASSERT_TRUE(m_driver->tapAlertAction(source));
    settle();
  }

  std::string stored() const {
    ZSmartPtr<ZData> bytes = zCast<ZData>(m_model->objectForKey(str(kKey).get()));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()) : "(none)";
  }
  // The message of the error alert on screen, after checking its title and
  // button; empty when none is up.
  std::string errorShown() {
    const std::optional<UIDriver::Alert> alert = m_driver->alert();
    if (!alert) return "";
    EXPECT_EQ(alert->title, "Error");
    EXPECT_EQ(alert->actions, std::vector<std::string>{"Cancel"});
    EXPECT_EQ(alert->styles, std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel});
    return alert->message;
  }

  CYSettingsFileController* fileList() const { return zCastBorrowed<CYSettingsFileController>(top()); }
  // The row of the file of that name in the key file list.
  std::optional<UIFormRow> fileRow(const std::string& name) {
    if (!fileList()) return std::nullopt;
    return rowTitled(fileList()->tableView(), name);
  }

  std::string m_documents;
  ZSmartPtr<FormModel> m_model;
  ZSmartPtr<CYSettingsController> m_editor;
};

struct PasteCase {
  const char* name;
  // Type and text, in the pasteboard's order.
  std::vector<std::pair<const char*, const char*>> entries;
  // Empty: stored without an alert.
  const char* refusal;
};

class PasteboardImport : public KeyImport, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteboardImport, StoresTheTextOfAKeyAndRefusesAnythingElse) {
  const PasteCase& c = GetParam();
  std::vector<UIPasteboard::Entry> entries;
  for (const auto& [type, value] : c.entries) entries.emplace_back(str(type), str(value));
  // A picture beside the text is no text.
  entries.emplace_back(str("public.png"), ZData::createWithBytes("png", 3));
  UIPasteboard::generalPasteboard()->setItem(entries);
  importFrom("Pasteboard");
  if (c.refusal[0] == '\0') {
    EXPECT_EQ(errorShown(), "");
    EXPECT_EQ(stored(), c.entries.back().second) << "its UTF-8 bytes";
    EXPECT_EQ(UIFormDriver(m_editor->tableView()).row({0, 0}).detail, "<set>");
  } else {
    EXPECT_EQ(errorShown(), c.refusal);
    EXPECT_EQ(stored(), "(none)");
    EXPECT_EQ(UIFormDriver(m_editor->tableView()).row({0, 0}).detail, "");
  }
  EXPECT_EQ(textOf(m_editor->activeSelectorKey()), kKey);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PasteboardImport,
    ::testing::Values(PasteCase{"OpenSSH", {{UIPasteboard::kTypeUTF8PlainText, kOpenSSHKey}}, ""},
                      PasteCase{"EncryptedPKCS8", {{UIPasteboard::kTypeText, kEncryptedPKCS8Key}}, ""},
                      PasteCase{"RSA", {{UIPasteboard::kTypeUTF8PlainText, kRSAKey}}, ""},
                      PasteCase{"Certificate", {{UIPasteboard::kTypeUTF8PlainText, kCertificate}}, kPasteboardRefused},
                      PasteCase{"OtherTypeOnly", {{"public.html", kOpenSSHKey}}, kPasteboardEmpty},
                      PasteCase{"NoText", {}, kPasteboardEmpty},
                      PasteCase{"LastTextIsAKey",
                                {{UIPasteboard::kTypeUTF8PlainText, kCertificate}, {UIPasteboard::kTypeText, kRSAKey}},
                                ""},
                      PasteCase{"LastTextIsNoKey",
                                {{UIPasteboard::kTypeText, kRSAKey}, {UIPasteboard::kTypeUTF8PlainText, kCertificate}},
                                kPasteboardRefused}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

TEST_F(KeyImport, CancelLeavesTheKeyAsItWas) {
  UIPasteboard::generalPasteboard()->setString(str(kOpenSSHKey).get());
  importFrom("Cancel");
  EXPECT_EQ(stored(), "(none)");
  EXPECT_EQ(textOf(m_editor->activeSelectorKey()), kKey) << "only the row opened last is noted";
  EXPECT_EQ(top(), static_cast<UIViewController*>(m_editor.get()));
  EXPECT_EQ(m_driver->alertsPresented(), 0);
}

TEST_F(KeyImport, AFileCopiedIntoDocumentsWhileTheListIsOpenAppearsAndIsImported) {
  std::filesystem::create_directories(m_documents + "/.ssh");
  importFrom("iTunes File Sharing");
  CYSettingsFileController* list = fileList();
  ASSERT_TRUE(list);
  EXPECT_EQ(textOf(list->title()), kKey);
  std::vector<UIFormSection> shown = UIFormDriver(list->tableView()).form();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].rows.size(), 1u) << "a folder alone is no file";
  EXPECT_EQ(shown[0].rows[0].title, "No files have been found");
  EXPECT_EQ(shown[0].rows[0].selectionStyle, UITableViewCellSelectionStyle::kNone);
  UILabel* header = zCastBorrowed<UILabel>(list->tableView()->tableHeaderView()->subviews().at(0).get());
  ASSERT_TRUE(header);
  EXPECT_NE(textOf(header->text()).find(m_documents), std::string::npos) << "the text names the folder";
  // A tap on the empty list does nothing.
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 0}));
  settle();
  EXPECT_EQ(m_driver->alertsPresented(), 0);

  writeFile(m_documents + "/id_rsa", kRSAKey);
  ASSERT_TRUE(m_driver->runUntil([&] { return fileRow("id_rsa").has_value(); })) << "listed without any input";
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow(fileRow("id_rsa")->indexPath));
  settle();
  EXPECT_EQ(errorShown(), "");
  EXPECT_EQ(stored(), kRSAKey) << "the file's bytes as they are";
  EXPECT_EQ(top(), static_cast<UIViewController*>(m_editor.get())) << "the list closes";
  EXPECT_EQ(UIFormDriver(m_editor->tableView()).row({0, 0}).detail, "<set>");
}

struct FileCase {
  const char* name;
  // Makes the file "candidate" in the folder.
  std::function<void(const std::string& documents, const std::string& outside)> make;
  bool accepted;
};

std::string keyOfSize(size_t size) {
  std::string key = kOpenSSHKey;
  key.resize(size, '\n');
  return key;
}

class KeyFile : public KeyImport, public ::testing::WithParamInterface<FileCase> {};

TEST_P(KeyFile, OnlyASupportedKeyInARegularFileUpToTheCapIsImported) {
  const FileCase& c = GetParam();
  const std::string outside = m_folder.path("outside");
  std::filesystem::create_directories(outside);
  c.make(m_documents, outside);
  importFrom("iTunes File Sharing");
  const std::optional<UIFormRow> row = fileRow("candidate");
  ASSERT_TRUE(row);
  CYSettingsFileController* list = fileList();
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow(row->indexPath));
  settle();
  if (c.accepted) {
    EXPECT_EQ(errorShown(), "");
    EXPECT_NE(stored(), "(none)");
    EXPECT_EQ(top(), static_cast<UIViewController*>(m_editor.get()));
    return;
  }
  EXPECT_EQ(errorShown(), kWrongFile);
  EXPECT_EQ(stored(), "(none)");
  EXPECT_EQ(top(), static_cast<UIViewController*>(list)) << "the list stays open";
  EXPECT_EQ(fileRow("candidate")->accessory, UITableViewCellAccessoryType::kNone) << "the refused file has no mark";
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeyFile,
    ::testing::Values(
        FileCase{"OpenSSHKey",
                 [](const std::string& d, const std::string&) { writeFile(d + "/candidate", kOpenSSHKey); }, true},
        FileCase{"KeyAtTheCap",
                 [](const std::string& d, const std::string&) {
                   writeFile(d + "/candidate", keyOfSize(CYSettingsController::kMaxKeyFileSize));
                 },
                 true},
        FileCase{"KeyPastTheCap",
                 [](const std::string& d, const std::string&) {
                   writeFile(d + "/candidate", keyOfSize(CYSettingsController::kMaxKeyFileSize + 1));
                 },
                 false},
        FileCase{"TextWithoutAKey",
                 [](const std::string& d, const std::string&) { writeFile(d + "/candidate", "just some notes\n"); },
                 false},
        FileCase{"Certificate",
                 [](const std::string& d, const std::string&) { writeFile(d + "/candidate", kCertificate); }, false},
        FileCase{"NotUTF8",
                 [](const std::string& d, const std::string&) {
                   writeFile(d + "/candidate", std::string(kOpenSSHKey) + "\xff\xfe");
                 },
                 false},
        FileCase{"Unreadable",
                 [](const std::string& d, const std::string&) {
                   writeFile(d + "/candidate", kOpenSSHKey);
                   chmod((d + "/candidate").c_str(), 0);
                 },
                 geteuid() == 0},
        FileCase{"LinkToAKeyElsewhere",
                 [](const std::string& d, const std::string& outside) {
                   writeFile(outside + "/id_ed25519", kOpenSSHKey);
                   std::filesystem::create_symlink(outside + "/id_ed25519", d + "/candidate");
                 },
                 false},
        FileCase{"Pipe", [](const std::string& d, const std::string&) { mkfifo((d + "/candidate").c_str(), 0600); },
                 false}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Refuses every file, as the editor does a file without a key.
class RefusingDelegate final : public UIObject, public MCYSettingsFileControllerDelegate {
 public:
  static constexpr char kClassName[] = "RefusingDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RefusingDelegate, UIObject, MCYSettingsFileControllerDelegate>(this, name);
  }
  void fileControllerSelectedPath(CYSettingsFileController* list, ZString* path) override {
    chosen.push_back(textOf(path));
    list->resetSelection();
  }
  std::vector<std::string> chosen;
};

TEST_F(KeyImport, TheFileGivenAsChosenKeepsItsMarkThroughRefusalsOfOthers) {
  writeFile(m_documents + "/chosen", kOpenSSHKey);
  writeFile(m_documents + "/.hidden", "notes");
  std::filesystem::create_directories(m_documents + "/folder");
  ZSmartPtr<ZString> folder = str(m_documents);
  ZSmartPtr<ZString> chosen = folder->stringByAppendingPathComponent(str("chosen").get());
  ZSmartPtr<CYSettingsFileController> list =
      CYSettingsFileController::create(str("Keys").get(), folder.get(), chosen.get());
  ZSmartPtr<RefusingDelegate> delegate(new RefusingDelegate);
  list->setDelegate(delegate.get());
  m_navigation->pushViewController(list.get(), false);
  settle();
  ASSERT_EQ(list->files()->count(), 2u) << "hidden files count, folders do not";
  const std::optional<UIFormRow> hidden = rowTitled(list->tableView(), ".hidden");
  ASSERT_TRUE(hidden && rowTitled(list->tableView(), "chosen"));
  EXPECT_EQ(rowTitled(list->tableView(), "chosen")->accessory, UITableViewCellAccessoryType::kCheckmark);
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow(hidden->indexPath));
  EXPECT_EQ(delegate->chosen, std::vector<std::string>{m_documents + "/.hidden"});
  EXPECT_EQ(rowTitled(list->tableView(), ".hidden")->accessory, UITableViewCellAccessoryType::kNone);
  EXPECT_EQ(rowTitled(list->tableView(), "chosen")->accessory, UITableViewCellAccessoryType::kCheckmark);

  // Gone from the folder, gone from the list.
  std::filesystem::remove(m_documents + "/.hidden");
  ASSERT_TRUE(m_driver->runUntil([&] { return list->files()->count() == 1; }));
  EXPECT_FALSE(rowTitled(list->tableView(), ".hidden"));
}

TEST_F(KeyImport, AFolderThatCannotBeReadShowsTheEmptyList) {
  ZSmartPtr<CYSettingsFileController> list =
      CYSettingsFileController::create(str("Keys").get(), str(m_folder.path("missing")).get(), nullptr);
  m_navigation->pushViewController(list.get(), false);
  settle();
  EXPECT_FALSE(list->files());
  const std::vector<UIFormSection> shown = UIFormDriver(list->tableView()).form();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].rows.size(), 1u);
  EXPECT_EQ(shown[0].rows[0].title, "No files have been found");
}

}  // namespace
}  // namespace settings_ui_test
