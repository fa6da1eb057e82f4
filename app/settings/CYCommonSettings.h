#pragma once
// The base of every record that stands for one computer in the computer
// lists: the stored computer (RFBServerSettings and its protocol classes) and
// the cloud account's computer. It owns the record's one settings
// dictionary, answers the settings-form operations over it, keeps the keys
// every computer has and declares the four operations through which the
// lists show a record, which each kind of record answers in its own way.
//
// Keys of every computer: "name", "serverUid" (a GUID text), "categories"
// (group uids; the older single "categoryUID" is read when it is absent),
// "notes", "agent.machineUID" (the cloud Computer ID, which a stored record
// derives from its address), "privacy.storeThumbnail", and at run time the
// discovered computer ("scannedServerInfo", "scannedServerInfoConnection"),
// which nothing stores.
//
// Threads: a connection's worker thread writes facts it learns into the
// record while the main thread reads and saves it, so every read and write of
// the dictionary, and whatever state a subclass keeps beside it, happens
// under the record's recursive lock. Readers hand out retained values, never
// the dictionary itself. Nothing holds the lock across keychain I/O: what is
// to be written is collected under the lock and written outside it.

#include <cstdint>
#include <mutex>

#include "app/settings/CYSettingsModel.h"
#include "foundation/ZMutexInline.h"

class CYServerInfo;
class CYServerInfoConnection;

class CYCommonSettings : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "CYCommonSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYCommonSettings, CYSettingsModel>(this, name); }

  // The dictionary's value (retained), null when absent.
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  // Stores the value; null removes the key. 0.
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  // The items of the settings screen of that kind.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  // Descriptions of the common keys ("categoryUID", "categories", "name",
  // "privacy.storeThumbnail"); null for every other key.
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override;

  // What each kind of record answers for the lists:
  // a new dictionary of the record's values;
  virtual ZSmartPtr<ZMutableDictionary> fullDictionary() = 0;
  // the address text shown under the name;
  virtual ZSmartPtr<ZString> agentAddressText() = 0;
  // short protocol badges such as "VNC", "RDP:3390" or "VELA";
  virtual ZSmartPtr<ZMutableArray> protocolBadges() = 0;
  // one of "windows", "macosx", "linux", "other".
  virtual ZSmartPtr<ZString> osName() = 0;

  // The common keys, read and written in the dictionary itself: no defaults,
  // no change hooks of the record.
  ZSmartPtr<ZString> name() const;
  // Null removes the name.
  void setName(const ZString* name);
  ZSmartPtr<ZString> serverUid() const;
  void setServerUid(const ZString* uid);
  // Stores the text of a new random GUID: 36 upper-case hexadecimal
  // characters in groups of 8-4-4-4-12.
  void generateServerUid();
  // "categories" when it is an array, else a one-element array of
  // "categoryUID" when that is a string, else an empty array; never null.
  ZSmartPtr<ZArray> categories() const;
  // Null removes the groups.
  void setCategories(const ZArray* categories);
  ZSmartPtr<ZString> notes() const;
  void setNotes(const ZString* notes);
  // The cloud Computer ID through the record's own objectForKey and
  // setObjectForKey, which may derive and store it elsewhere.
  ZSmartPtr<ZString> agentMachineUID();
  void setAgentMachineUID(const ZString* machineUID);
  // NO when absent or not a number.
  bool storeThumbnail() const;
  void setStoreThumbnail(bool storeThumbnail);
  // The discovered computer the record was made from or matched with, and
  // its protocol entry; null when absent or of another class. Null removes.
  ZSmartPtr<CYServerInfo> scannedServerInfo() const;
  void setScannedServerInfo(CYServerInfo* info);
  ZSmartPtr<CYServerInfoConnection> scannedServerInfoConnection() const;
  void setScannedServerInfoConnection(CYServerInfoConnection* connection);
  // The OS label of the lists ("Windows 11", "macOS 12", "Linux", or empty).
  ZSmartPtr<ZMutableString> osDisplayName();
  // The protocol badges joined by single spaces.
  ZSmartPtr<ZMutableString> protocolSummaryText();

 protected:
  // An empty dictionary.
  CYCommonSettings();

  // The record's lock: it guards the dictionary and may guard a subclass's
  // own fields too. Recursive, so an operation may call others under it.
  ZMutexInline& recordMutex() const { return m_mutex; }

  // The dictionary itself, under the lock: the value (retained) or null.
  ZSmartPtr<ZObject> dictionaryObject(const ZString* key) const;
  template <class T>
  ZSmartPtr<T> dictionaryObjectAs(const ZString* key) const {
    return zCast<T>(dictionaryObject(key));
  }
  // Stores the value in the dictionary itself, or removes the key for null.
  void setDictionaryObject(ZObject* value, const ZString* key);
  // A flag in the dictionary itself: NO when absent or not a number; stored
  // as the shared true or false number.
  bool dictionaryFlag(const char* key) const;
  void setDictionaryFlag(const char* key, bool flag);
  // A new mutable copy of the whole dictionary, taken under the lock.
  ZSmartPtr<ZMutableDictionary> dictionaryCopy() const;
  // Runs the step with the dictionary under the lock, for steps that read and
  // write together; the step must not keep the dictionary or do keychain I/O.
  template <class Step>
  decltype(auto) withDictionary(Step&& step) {
    std::lock_guard lock(m_mutex);
    return step(m_settings.get());
  }
  template <class Step>
  decltype(auto) withDictionary(Step&& step) const {
    std::lock_guard lock(m_mutex);
    return step(static_cast<const ZDictionary*>(m_settings.get()));
  }

 private:
  mutable ZMutexInline m_mutex;
  const ZSmartPtr<ZMutableDictionary> m_settings;
};
