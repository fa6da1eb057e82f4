#pragma once
// The allocation wrappers every foundation object and buffer goes through, and
// the small character tests that the parsers share.

#include <cstddef>
#include <cstdint>

void* zMalloc(size_t size);
void* zCalloc(size_t size);
void* zRealloc(void* block, size_t size);
void zFree(void* block);
// Frees a non-null block; returns null so the caller can assign it back.
void* zFreeChecked(void* block);
void zZeroMemory(void* buffer, size_t length);

// Pixel memory: on a cache line, so that rows padded to 16 or 32 bytes never
// split a vector store across lines; a block of a huge page or more on whole
// huge pages, so that its owner can ask the kernel for them. Released with
// zFree; null when memory is short.
uint8_t* zAllocatePixels(size_t bytes);
// Readies such a block before its first use. Fresh memory costs a page fault
// for every page on its first write, several milliseconds for a full screen,
// and a picture written in strips of rows touches a new small page at every
// row: the block is put in huge pages where the kernel grants them (advice
// only: without them it is the same memory, in small pages), and cleared to
// zero, which pays the faults now.
void zPreparePixels(uint8_t* data, size_t bytes);

constexpr bool zIsASCIILetter(uint32_t c) { return static_cast<uint16_t>((c & ~0x20u) - 'A') < 26 && c <= 0xFFFF; }
constexpr bool zIsASCIIAlphanumeric(uint32_t c) { return zIsASCIILetter(c) || (c >= '0' && c <= '9'); }
// Exactly tab, line feed, carriage return and space.
constexpr bool zIsSpaceCharacter(uint32_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }
constexpr bool zIsHexDigit(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Digits are accepted whatever the base; letters up to the base's last digit.
constexpr bool zIsDigitInBase(uint32_t c, uint32_t base) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'a' && c <= 'z') return c <= 'a' + base - 11;
  if (c >= 'A' && c <= 'Z') return c <= 'A' + base - 11;
  return false;
}
constexpr int zDigitValue(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
  return -1;
}
// Two hexadecimal digits of a byte, high nibble first.
constexpr void zHexByteToUTF16(uint8_t byte, char16_t out[2], bool uppercase) {
  const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
  out[0] = static_cast<char16_t>(digits[byte >> 4]);
  out[1] = static_cast<char16_t>(digits[byte & 15]);
}
// Callers check both digits with zIsHexDigit first.
constexpr uint8_t zHexPairToByte(uint32_t high, uint32_t low) {
  auto nibble = [](uint32_t d) -> uint8_t { return static_cast<uint8_t>(d <= '9' ? d - '0' : (d | 0x20u) - 'a' + 10); };
  return static_cast<uint8_t>((nibble(high) << 4) | (nibble(low) & 15));
}
