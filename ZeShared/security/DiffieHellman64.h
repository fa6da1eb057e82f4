#pragma once
// The 64-bit Diffie-Hellman agreement of the VNC logon with a Windows user
// name and password. The server chooses generator and modulus; numbers travel
// as 8 big-endian bytes. Far too small to protect anything on its own: it
// exists because that logon requires it.
//
// Lives on the caller's stack for one logon and is wiped before it goes.

#include <cstdint>

struct DiffieHellman64 {
  DiffieHellman64(uint64_t generator, uint64_t modulus) : m_generator(generator), m_modulus(modulus) {}
  ~DiffieHellman64() { wipe(); }
  DiffieHellman64(const DiffieHellman64&) = delete;
  DiffieHellman64& operator=(const DiffieHellman64&) = delete;

  // Draws the private value below the limit from the secure random generator
  // and stores the public value, generator^private mod modulus, also into the
  // out slot: 0, or -1 when the generator fails (nothing is stored then).
  int32_t generatePublicValue(uint64_t* publicValue);
  // peerValue^private mod modulus, also stored.
  uint64_t computeSharedKey(uint64_t peerValue);
  // Zeroes every value but the limit.
  void wipe();

  uint64_t m_generator;
  uint64_t m_modulus;
  uint64_t m_privateValue = 0;
  uint64_t m_publicValue = 0;
  uint64_t m_sharedKey = 0;
  uint64_t m_limit = uint64_t{1} << 31;
};

// base^exponent mod modulus, square and multiply from the top bit of the
// exponent. Products wrap at 64 bits before they are reduced, as the peers
// compute them; a modulus of 0 leaves them unreduced.
uint64_t diffieHellmanPower(uint64_t base, uint64_t exponent, uint64_t modulus);

// Writes the value as 8 big-endian bytes; returns 1.
int int64ToBytesBE(uint64_t value, uint8_t bytes[8]);
uint64_t bytesToInt64BE(const uint8_t bytes[8]);
