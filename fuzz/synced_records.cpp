// The records that arrive by sync from the user's other devices (anyone
// holding the account may have written them): SSH servers, RD gateways and
// shared credentials read from their files, and the private key files a
// record names by path. Besides running clean under the sanitizers: whatever
// a file holds, the part written back to a file carries no secret, the
// record survives its own export and import, and a private key is read only
// from inside the application's Documents and SSH keys folders, whatever the
// path says (links and ".." included).
//
// Input: byte 0 picks the kind (modulo 4: SSH server, RD gateway, shared
// credential, private key file). For a record the rest is its file, a
// binary property list. For a key file: byte 1 picks the folder the path
// starts in (modulo 3: Documents, SSH keys, the root), byte 2 the path's
// length, then the path relative to that folder and the bytes every key file
// holds (Documents/key, the SSH keys folder's key, outside/key and the link
// Documents/link to outside/key).

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/settings/CYCommonCredential.h"
#include "app/settings/CYPrivateKeyFile.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZLogger.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"
#include "foundation/ZSystemDirectoriesXDG.h"
#include "tests/support/FakeKeychain.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The folders under a root of the target's own, made once.
struct Folders {
  std::string root;
  std::string documents;
  std::string keys;
};

const Folders& folders() {
  static const Folders made = [] {
    Folders f;
    char pattern[] = "/tmp/fuzz-synced-records-XXXXXX";
    check(mkdtemp(pattern) != nullptr);
    f.root = pattern;
    ZSystemDirectoriesXDG::setRootDirectory(zString(f.root).get());
    f.documents = ZSystemDirectories::create()->documentsDirectory()->utf8String();
    f.keys = cySSHKeysFolder()->utf8String();
    for (const std::string& folder : {f.documents, f.keys, f.root + "/outside"})
      std::filesystem::create_directories(folder);
    check(symlink((f.root + "/outside/key").c_str(), (f.documents + "/link").c_str()) == 0);
    return f;
  }();
  return made;
}

void writeFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr);
  check(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  std::fclose(file);
}

bool inside(const std::string& path, const std::string& folder) {
  char resolved[PATH_MAX];
  if (!realpath(folder.c_str(), resolved)) return false;
  const std::string prefix = std::string(resolved) + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

void checkKeyFile(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const Folders& f = folders();
  const std::string starts[] = {f.documents, f.keys, f.root};
  const std::string& start = starts[data[0] % 3];
  const size_t pathLength = std::min<size_t>(data[1], size - 2);
  const std::string relative(reinterpret_cast<const char*>(data) + 2, pathLength);
  const std::string contents(reinterpret_cast<const char*>(data) + 2 + pathLength, size - 2 - pathLength);
  writeFile(f.documents + "/key", contents);
  writeFile(f.keys + "/key", contents);
  writeFile(f.root + "/outside/key", contents);
  const std::string path = start + "/" + relative;
  ZSmartPtr<ZData> read = cyReadPrivateKeyFile(ZString::createWithUTF8String(path.c_str()).get());
  if (!read) return;
  char resolved[PATH_MAX];
  check(realpath(path.c_str(), resolved) != nullptr);
  check(inside(resolved, f.documents) || inside(resolved, f.keys));
  check(std::string(reinterpret_cast<const char*>(read->bytes()), read->length()) == contents);
}

// The secrets of each kind, which no stored file may hold.
constexpr const char* kSSHSecrets[] = {"ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase",
                                       "ssh.tunnelPrivateKeyPathContent"};
constexpr const char* kGatewaySecrets[] = {"rdp.tsgUsername", "rdp.tsgPassword"};
constexpr const char* kCredentialSecrets[] = {"password"};

template <size_t N>
void checkNoSecrets(const ZDictionary* stored, const char* const (&secrets)[N]) {
  check(stored != nullptr);
  for (const char* key : secrets) check(!stored->objectForKey(zString(key).get()));
}

// What the lists, the forms and a save do with a record of any kind: its
// form and checks, its stored part (without secrets), its secrets kept and
// read back with that part, a copy. Then what only some kinds do.
template <class Record, size_t N, typename More>
void checkRecord(const ZDictionary* file, const char* const (&secrets)[N], More more) {
  ZSmartPtr<test_doubles::FakeKeychain> keychain = test_doubles::FakeKeychain::create();
  ZSmartPtr<Record> record = Record::createWithDictionary(file, keychain.get());
  check(record != nullptr);
  record->buildItems(nullptr, nullptr);
  record->validate();
  checkNoSecrets(record->storableDictionary().get(), secrets);
  record->saveSecretsToKeychain();
  check(Record::createWithDictionary(record->storableDictionary().get(), keychain.get()) != nullptr);
  check(record->copy() != nullptr);
  more(record.get(), keychain.get());
  record->removeSecretsFromKeychain();
}

// A gateway's line and hash, and its export read back into a new record.
template <class Record>
void checkGatewayExtras(Record* record, ZKeychain* keychain) {
  record->contentHash();
  record->displayText();
  record->uid();
  ZSmartPtr<ZMutableDictionary> exported = record->exportDictionary();
  check(exported != nullptr);
  ZSmartPtr<Record> imported = Record::create(keychain);
  check(imported->importDictionary(exported.get()) == 0);
  imported->storableDictionary();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZLogger::shared()->setDefaultOutput(nullptr);
  folders();
  std::atexit([] { std::filesystem::remove_all(folders().root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % 4;
  if (kind == 3) {
    checkKeyFile(data + 1, size - 1);
    return 0;
  }
  ZSmartPtr<ZData> bytes = ZData::createWithBytes(data + 1, size - 1);
  // The server list skips a file that is not a dictionary.
  ZSmartPtr<ZDictionary> file = zCast<ZDictionary>(ZPropertyList::readBinaryData(bytes.get()));
  if (!file) return 0;
  switch (kind) {
    case 0: checkRecord<SSHServerSettings>(file.get(), kSSHSecrets, checkGatewayExtras<SSHServerSettings>); break;
    case 1: checkRecord<RDGServerSettings>(file.get(), kGatewaySecrets, checkGatewayExtras<RDGServerSettings>); break;
    default:
      checkRecord<CYCommonCredential>(file.get(), kCredentialSecrets,
                                      [](CYCommonCredential* record, ZKeychain*) { record->keychainService(); });
      break;
  }
  return 0;
}
