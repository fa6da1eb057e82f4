#pragma once
// The host-name suffixes that belong to a deployment rather than to the code:
// the cloud domain suffix, under which a cloud computer is addressed by its
// machine id ("<id>" + suffix), the product domain suffix, under which a link
// may name a cloud computer the same way, and the platform's relay suffix,
// under which the platform vendor's relay service addresses a user's
// computers.
//
// Both are read from any thread. Tests replace them with placeholder domains
// for as long as a ScopedOverride lives.

#include "foundation/ZString.h"

class CYRecordDomains {
 public:
  static constexpr char kDefaultCloudDomainSuffix[] = ".cloud.calyra.app";
  static constexpr char kDefaultProductDomainSuffix[] = ".calyra.app";

  // Begins with "." and is never empty.
  static ZSmartPtr<ZString> cloudDomainSuffix();
  // Begins with "." and is never empty.
  static ZSmartPtr<ZString> productDomainSuffix();
  // Empty where the platform has no relay service (Linux): an empty suffix
  // never matches an address.
  static ZSmartPtr<ZString> relayDomainSuffix();

  // Whether the text can serve as the cloud or product domain suffix: it
  // begins with "." and has something after it.
  static bool isCloudDomainSuffix(const ZString* suffix);

  // The name an address carries under one of the suffixes: when the first
  // occurrence of the suffix in the address is at its end, the text before
  // it, cut at its last dot ("ABC.sub" + suffix gives "ABC"); else null. An
  // empty suffix never matches.
  static ZSmartPtr<ZString> nameUnderSuffix(const ZString* address, const ZString* suffix);

  // Replaces the suffixes until it is destroyed, then restores the earlier
  // ones. A cloud or product suffix that isCloudDomainSuffix refuses (null
  // included) is not taken (the earlier one stays); a null relay suffix
  // stands for the empty one.
  class ScopedOverride {
   public:
    ScopedOverride(const char* cloudSuffix, const char* relaySuffix, const char* productSuffix = nullptr);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

   private:
    ZSmartPtr<ZString> m_previousCloud;
    ZSmartPtr<ZString> m_previousRelay;
    ZSmartPtr<ZString> m_previousProduct;
  };
};
