#pragma once
// Drops whatever errors OpenSSL queues on this thread while the mark lives,
// and only those. Code that answers an OpenSSL failure itself (a certificate
// that does not parse, a chain that does not verify) wraps the calls in one:
// a complaint left in the thread's queue would be taken for the failure of
// the next TLS call on that thread.

#include <openssl/err.h>

class ZOpenSSLErrorQueueMark {
 public:
  ZOpenSSLErrorQueueMark() { ERR_set_mark(); }
  ~ZOpenSSLErrorQueueMark() { ERR_pop_to_mark(); }
  ZOpenSSLErrorQueueMark(const ZOpenSSLErrorQueueMark&) = delete;
  ZOpenSSLErrorQueueMark& operator=(const ZOpenSSLErrorQueueMark&) = delete;
};
