#pragma once
// A counted hold on the OpenSSL library: the first one initialises it (with
// its error texts), later ones only count. The library stays initialised for
// the life of the process, however many holds go. Every TLS context holds
// one; so does anything else that takes its cryptography from OpenSSL.
// Holds may be made and dropped on any thread.

#include <cstdint>

#include "foundation/ZObject.h"

class ZOpenSSLHelper : public ZObject {
 public:
  static constexpr char kClassName[] = "ZOpenSSLHelper";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZOpenSSLHelper, ZObject>(this, name); }

  static ZSmartPtr<ZOpenSSLHelper> create();

  // How many holds exist now.
  static int32_t useCount();

  ZOpenSSLHelper();
  ~ZOpenSSLHelper() override;
};
