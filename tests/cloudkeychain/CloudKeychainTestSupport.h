#pragma once
// Two devices for the cloud keychain tests: each with a store over the one
// remote folder, a device keychain in its own temporary folder and a cloud
// keychain over both, whose state and item events are recorded. Besides, ways
// to build and read the files the way another device would, with the cipher
// and key derivation directly.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZRandom.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZAESCryptor.h"
#include "security/ZKeyDerivation.h"
#include "tests/cloudkeychain/CloudStorageDouble.h"
#include "tests/security/KeychainTestSupport.h"

namespace cloudkeychain_test {

using keychain_test::Entries;

// A device's object as a test calls it. Each call through -> stands for one
// turn of the device's main thread: when the statement that made it ends, the
// stores report what the devices changed meanwhile. A change on one device so
// reaches the other only after the call that made it has returned, as it does
// between two machines, and never while that call holds its device's locks.
template <class T>
class MainThreadPtr {
 public:
  class Call {
   public:
    Call(T* object, PendingReports* reports) : m_object(object), m_reports(reports) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() { m_reports->deliver(); }
    T* operator->() const { return m_object; }

   private:
    T* m_object;
    PendingReports* m_reports;
  };

  explicit MainThreadPtr(std::shared_ptr<PendingReports> reports) : m_reports(std::move(reports)) {}
  MainThreadPtr& operator=(ZSmartPtr<T> object) {
    m_object = std::move(object);
    return *this;
  }

  Call operator->() const { return Call(m_object.get(), m_reports.get()); }
  T* get() const { return m_object.get(); }
  explicit operator bool() const { return static_cast<bool>(m_object); }

 private:
  ZSmartPtr<T> m_object;
  std::shared_ptr<PendingReports> m_reports;
};

struct Device {
  explicit Device(const std::shared_ptr<PendingReports>& reports) : storage(reports), cloud(reports) {}

  MainThreadPtr<StorageDouble> storage;
  ZSmartPtr<ZKeychainLinux> device;
  MainThreadPtr<ZKeychainCloud> cloud;
  // Every state announced, and the size of every item event.
  std::vector<int32_t> states;
  std::vector<size_t> itemEvents;
};

inline std::string bytesOf(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

inline ZSmartPtr<ZData> dataOf(const std::string& bytes) { return ZData::createWithBytes(bytes.data(), bytes.size()); }

inline std::string plistBytes(const ZObject* object) {
  ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(object);
  return bytesOf(data.get());
}

// {"version", "keytype", "secret": 48 random bytes when asked for}.
inline ZSmartPtr<ZMutableDictionary> infoDictionary(int32_t version, const char* keyType, bool withSecret) {
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  info->setObjectForKey(ZNumber::numberWithInt(version), zString("version"));
  info->setObjectForKey(zString(keyType), zString("keytype"));
  if (withSecret) {
    std::string secret(48, '\0');
    zRandomBytes(secret.data(), static_cast<int64_t>(secret.size()));
    info->setObjectForKey(dataOf(secret), zString("secret"));
  }
  return info;
}

inline ZSmartPtr<ZData> encryptECB(const std::string& key, const std::string& plain) {
  ZSmartPtr<ZAESCryptorECB> cryptor = ZAESCryptorECB::create(key.data(), 256);
  return cryptor ? ZSmartPtr<ZData>(cryptor->encryptData(dataOf(plain).get())) : nullptr;
}

inline std::string decryptECB(const std::string& key, const ZData* sealed) {
  ZSmartPtr<ZAESCryptorECB> cryptor = ZAESCryptorECB::create(key.data(), 256);
  return cryptor ? bytesOf(cryptor->decryptData(sealed).get()) : std::string();
}

class TwoDevices : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    setUpDevice(&m_a, "a");
    setUpDevice(&m_b, "b");
    m_a.storage->setPeer(m_b.storage.get());
    m_b.storage->setPeer(m_a.storage.get());
  }

  void attachBoth() {
    ZSmartPtr<ZString> root = zString("/");
    ASSERT_EQ(m_a.cloud->attachStorage(m_a.storage.get(), root.get()), 0);
    ASSERT_EQ(m_b.cloud->attachStorage(m_b.storage.get(), root.get()), 0);
  }

  static void addDeviceItem(Device& device, const Entries& entries, const std::string& secret) {
    ASSERT_EQ(device.device->setItem(keychain_test::query(entries).get(), keychain_test::item(entries, secret).get()),
              0);
  }

  // Written through one device's store, so the other device hears of it.
  static void writeRemote(Device& device, const std::string& name, const std::string& bytes) {
    ASSERT_EQ(device.storage->writeData(dataOf(bytes).get(), zString(name).get()), 0);
  }

  std::vector<std::string> itemFileNames() const {
    std::vector<std::string> names;
    for (const auto& [name, contents] : *m_remote) {
      if (name.size() > 12 && name.compare(name.size() - 12, 12, ".credentials") == 0) names.push_back(name);
    }
    return names;
  }

  ZSmartPtr<ZObject> readRemotePlist(const std::string& name) const {
    auto found = m_remote->find(name);
    if (found == m_remote->end()) return nullptr;
    return ZPropertyList::readBinaryData(dataOf(found->second).get());
  }

  // The data key, taken from the info file with the password as another
  // device would: PBKDF2, then AES-256-ECB, then the two length-prefixed
  // values.
  std::string dataKeyOf(const std::string& password) const {
    ZSmartPtr<ZDictionary> info = zCast<ZDictionary>(readRemotePlist("info.keychain"));
    if (!info) return {};
    ZSmartPtr<ZData> secret = info->objectForKeyAs<ZData>(zString("secret").get());
    ZSmartPtr<ZMutableData> key = pbkdf2HmacSha256(dataOf(password).get(), dataOf("qorvm").get(), 5000, 32);
    const std::string plain = decryptECB(bytesOf(key.get()), secret.get());
    if (plain.size() != 48 || plain[0] != 0x1A || plain[14] != 0x40) return {};
    return plain.substr(15, 32);
  }

  file_test::TemporaryFolder m_folder;
  std::shared_ptr<RemoteFolder> m_remote = std::make_shared<RemoteFolder>();
  std::shared_ptr<PendingReports> m_reports = std::make_shared<PendingReports>();
  Device m_a{m_reports};
  Device m_b{m_reports};

 private:
  void setUpDevice(Device* device, const std::string& name) {
    device->storage = zNew<StorageDouble>(m_remote, m_reports);
    device->device = ZKeychainLinux::createWithLocations(zString(m_folder.path(name + "-Keychain")).get(),
                                                         zString(m_folder.path(name + "-Keychain.key")).get());
    ASSERT_TRUE(device->device);
    device->cloud = ZKeychainCloud::create(device->device.get());
    ASSERT_TRUE(device->cloud);
    device->cloud->m_stateChangedListeners.addSelector(
        device, [device](MKeychainCloud* cloud) { device->states.push_back(cloud->state()); });
    device->cloud->m_itemsChangedListeners.addSelector(
        device, [device](MKeychainCloud*, ZArray* items) { device->itemEvents.push_back(items->count()); });
  }
};

}  // namespace cloudkeychain_test
