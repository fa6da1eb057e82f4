#pragma once
// The passcode lock's probe: a keychain item that only an authenticated user
// may read. Reading it without a prompt tells whether the device has a
// passcode at all; reading it with one makes the system authenticate the
// user. Answers are keychain status codes.
//
// The platform registers its probe under this name.

#include <cstdint>

#include "foundation/ZObject.h"

class ZString;

inline constexpr int32_t kCYKeychainStatusSuccess = 0;
inline constexpr int32_t kCYKeychainStatusItemNotFound = -25300;
// The item exists and needs an authentication the query forbade.
inline constexpr int32_t kCYKeychainStatusInteractionNotAllowed = -25308;

class CYPasscodeProbe : public ZObject {
 public:
  static constexpr char kClassName[] = "CYPasscodeProbe";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPasscodeProbe, ZObject>(this, name); }

  // The registered probe; null when none is.
  static ZSmartPtr<CYPasscodeProbe> shared();

  // Reads the item of that service and account. With the user interface
  // allowed, the system prompts with the text and blocks until the user
  // answers.
  virtual int32_t readItem(const ZString* service, const ZString* account, bool allowUserInterface,
                           const ZString* prompt) = 0;
  // Adds the item, readable only while the device is unlocked, on this
  // device only, after the user's presence is proved; true when stored.
  virtual bool addItem(const ZString* service, const ZString* account, const char* marker, uint64_t length) = 0;
  virtual void removeItem(const ZString* service, const ZString* account) = 0;

 protected:
  CYPasscodeProbe() = default;
};
