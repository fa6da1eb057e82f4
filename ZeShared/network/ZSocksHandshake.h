#pragma once
// The SOCKS conversation as a sequence of steps, without any I/O: after start,
// the caller sends output(), reads exactly bytesWanted() bytes of the proxy's
// reply and hands them to receive(), until receive reports the tunnel open or
// a failure. The blocking and the run-loop forms of the SOCKS client drive the
// same sequence, so both read exactly what each reply holds and never a byte
// of the tunnel behind it.
//
// Version 5 (RFC 1928, username/password of RFC 1929): a greeting offering
// "no authentication", and "username/password" too when both are non-empty;
// the credentials when the proxy picks that method; a CONNECT request naming
// the target by its host name (type 3), also for an address literal; the reply
// with its bound address (type 1, 3 or 4) and port.
//
// Version 4: one CONNECT request per IPv4 address of the target, on the same
// connection, until the proxy grants one (code 90).
//
// Results of start and receive: 1 more to do, 0 tunnel open, or
//   -1    a user name, password or host name of 256 bytes or more, a port
//         outside 0 to 65535, or (version 4) the configured result when no
//         address was granted;
//   -700  a wrong version byte, a reply code other than success, an unknown
//         bound-address type;
//   -701  the credentials were refused, or the proxy picked a method other
//         than none, username/password or "no acceptable method";
//   -702  the proxy accepts none of the offered methods.

#include <cstdint>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZString.h"
#include "network/ZNetworkResults.h"

class ZSocksHandshake {
 public:
  static constexpr int32_t kResultMore = 1;

  // Prepares the greeting, and the request (and credentials) that follow it.
  // User and password may be null (empty).
  int32_t startVersion5(const ZString* user, const ZString* password, const ZString* host, int64_t port);
  // Prepares the request for the first of the addresses (ZSocketAddress, the
  // IPv4 ones are used, the others skipped); noAddressResult is what receive
  // and this call report when no IPv4 address is left to try.
  int32_t startVersion4(int64_t port, const ZArray* addresses, int32_t noAddressResult);

  // The bytes to send before the next read; empty when nothing is to be sent.
  const std::vector<uint8_t>& output() const { return m_output; }
  // How many bytes of reply receive takes next; 0 once the handshake ended.
  uint64_t bytesWanted() const { return m_wanted; }
  // Takes exactly bytesWanted() bytes (fewer is a failure, -700).
  int32_t receive(const uint8_t* bytes, uint64_t length);

 private:
  enum class Step {
    kIdle,
    kMethod,
    kAuthentication,
    kReplyHead,
    kBoundNameLength,
    kBoundAddress,
    kVersion4Reply,
    kDone
  };

  int32_t expect(Step step, uint64_t count);
  int32_t fail(int32_t result);
  // The credentials packet into the output; -1 when too long.
  int32_t sendAuthentication();
  int32_t sendRequest();
  // The request for the next IPv4 address, or noAddressResult.
  int32_t sendNextVersion4();

  Step m_step = Step::kIdle;
  uint64_t m_wanted = 0;
  std::vector<uint8_t> m_output;
  std::vector<uint8_t> m_user;
  std::vector<uint8_t> m_password;
  // The version 5 request, or the first four bytes of the version 4 one.
  std::vector<uint8_t> m_request;
  // Version 4: the IPv4 addresses (network order) not tried yet.
  std::vector<uint32_t> m_addresses;
  uint64_t m_nextAddress = 0;
  int32_t m_noAddressResult = kZResultFail;
};
