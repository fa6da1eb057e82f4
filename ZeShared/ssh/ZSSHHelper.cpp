#include "ssh/ZSSHHelper.h"

#include <libssh2.h>
#include <openssl/crypto.h>

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZMutexInline.h"

namespace {

ZClassRegistration<ZSSHHelper> s_registration;

// Made on first use, so a hold taken by another unit's static initializer
// finds it ready, and never destroyed: a hold may be released during exit,
// by a static destructor or by a thread of its own (a connection's) that
// nothing joins.
ZMutexInline& countMutex() {
  static ZMutexInline& mutex = *new ZMutexInline;
  return mutex;
}
int32_t s_useCount = 0;

}  // namespace

int32_t ZSSHHelper::useCount() {
  std::lock_guard lock(countMutex());
  return s_useCount;
}

ZSSHHelper::ZSSHHelper() {
  std::lock_guard lock(countMutex());
  if (s_useCount == 0) {
    // libssh2 takes its cryptography from OpenSSL, which stays initialised
    // for the life of the process once started, its state kept at exit for
    // connection threads still at work.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    libssh2_init(0);
  }
  ++s_useCount;
}

ZSSHHelper::~ZSSHHelper() {
  std::lock_guard lock(countMutex());
  if (--s_useCount == 0) libssh2_exit();
}
