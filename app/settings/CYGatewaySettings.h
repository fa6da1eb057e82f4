#pragma once
// What the server list and the gateway screens ask of any gateway record (an
// RD Gateway or an SSH tunnel server) without knowing which it is: the part
// written to its file, its keychain item, a copy under neutral keys for
// moving it elsewhere, its uid, a content hash and a line for lists.

#include <cstdint>
#include <span>

#include "app/settings/CYSettingsModel.h"

class ZSHA;

// One record key and the neutral key that stands for it in exports.
struct CYNeutralKey {
  const char* recordKey;
  const char* neutralKey;
};

class CYGatewaySettings : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "CYGatewaySettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGatewaySettings, CYSettingsModel>(this, name); }

  // What the record's file holds; secrets never.
  virtual ZSmartPtr<ZMutableDictionary> storableDictionary() = 0;
  // Writes the record's secrets to its keychain item. 0 when they are kept
  // (or there is nothing to keep), -1 when the keychain did not keep them.
  virtual int32_t saveSecretsToKeychain() = 0;
  virtual void removeSecretsFromKeychain() = 0;
  // A copy of every present value under its neutral key ("uid", "host",
  // "port", "username", "password" and the record's own).
  virtual ZSmartPtr<ZMutableDictionary> exportDictionary() = 0;
  // The reverse, through setObjectForKey: a neutral key the dictionary lacks
  // removes the record's key. 0; -1 for a null dictionary, which changes
  // nothing.
  virtual int32_t importDictionary(const ZDictionary* values) = 0;
  virtual ZSmartPtr<ZString> uid() = 0;
  // A null uid removes it.
  virtual void setUid(const ZString* uid) = 0;
  // The text of a GUID made from a SHA-256 over the connection fields: equal
  // fields, equal hashes, whatever the uid. Never over a secret: the hash
  // becomes the record's uid, which names its file in cloud storage and sits
  // in every synced computer that uses it, next to the host and user in
  // clear, so a hashed password could be guessed offline.
  virtual ZSmartPtr<ZString> contentHash() = 0;
  // One line for lists.
  virtual ZSmartPtr<ZMutableString> displayText() = 0;

 protected:
  CYGatewaySettings() = default;

  // The export and import over the record's table of neutral keys.
  ZSmartPtr<ZMutableDictionary> exportUnderNeutralKeys(std::span<const CYNeutralKey> keys);
  int32_t importFromNeutralKeys(const ZDictionary* values, std::span<const CYNeutralKey> keys);
  // Feed a content hash: the UTF-8 bytes of a text, and a number as an
  // unsigned 64-bit value, 8 bytes, least significant first. Null adds
  // nothing.
  static void hashText(ZSHA* sha, const ZString* text);
  static void hashNumber(ZSHA* sha, const ZNumber* number);
  // The first 16 bytes of a digest as the text of a GUID, in its memory
  // layout (the first three groups little-endian).
  static ZSmartPtr<ZString> guidTextOfDigest(const ZData* digest);
};
