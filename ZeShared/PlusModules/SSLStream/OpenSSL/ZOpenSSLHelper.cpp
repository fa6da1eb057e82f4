#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLHelper.h"

#include <openssl/ssl.h>

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZMutexInline.h"

namespace {

ZClassRegistration<ZOpenSSLHelper> s_registration;

// OpenSSL frees its state at exit unless its first initialisation says not
// to. Threads nothing joins (a connection's) may still be in a handshake
// then, and would use freed state; a thread that ends after that clean-up
// leaves its own state behind. So the state is kept for the life of the
// process: asked for before main, ahead of every ordinary static
// initialiser, and again by each initialisation of ours.
__attribute__((constructor(101))) void keepOpenSSLAtExit() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

// Made on first use, so a hold taken by another unit's static initializer
// finds them ready, and never destroyed: a hold may be released during exit,
// by a static destructor or by a thread of its own (a connection's) that
// nothing joins.
ZMutexInline& countMutex() {
  static ZMutexInline& mutex = *new ZMutexInline;
  return mutex;
}
int32_t s_useCount = 0;

}  // namespace

ZSmartPtr<ZOpenSSLHelper> ZOpenSSLHelper::create() { return zNew<ZOpenSSLHelper>(); }

int32_t ZOpenSSLHelper::useCount() {
  std::lock_guard lock(countMutex());
  return s_useCount;
}

ZOpenSSLHelper::ZOpenSSLHelper() {
  std::lock_guard lock(countMutex());
  if (s_useCount == 0) {
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                     nullptr);
  }
  ++s_useCount;
}

ZOpenSSLHelper::~ZOpenSSLHelper() {
  std::lock_guard lock(countMutex());
  --s_useCount;
}
