#include "tests/support/SecretScan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace test_doubles {

namespace {

constexpr size_t kShortestSecret = 8;

std::string base64(const std::string& bytes, bool url) {
  const char* alphabet = url ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t left = std::min<size_t>(3, bytes.size() - at);
    uint32_t group = 0;
    for (size_t index = 0; index < 3; ++index) {
      group = (group << 8) | (index < left ? static_cast<uint8_t>(bytes[at + index]) : 0);
    }
    for (size_t index = 0; index < 4; ++index) {
      text += index <= left ? alphabet[(group >> (18 - 6 * index)) & 63] : '=';
    }
  }
  return text;
}

// The part of the encoding of the secret that stays the same wherever it
// sits in a longer text at that alignment: the groups holding only its own
// bytes.
std::string base64Core(const std::string& secret, size_t offset, bool url) {
  const std::string padded = std::string(offset, '\0') + secret;
  std::string encoded = base64(padded, url);
  const size_t leading = offset ? 4 : 0;
  const size_t trailing = padded.size() % 3 ? 4 : 0;
  if (encoded.size() <= leading + trailing) return {};
  return encoded.substr(leading, encoded.size() - leading - trailing);
}

std::string hex(const std::string& bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (const char byte : bytes) {
    text += digits[static_cast<uint8_t>(byte) >> 4];
    text += digits[static_cast<uint8_t>(byte) & 15];
  }
  return text;
}

// The UTF-16 form of UTF-8 text, in either byte order.
std::string utf16(const std::string& utf8, bool bigEndian) {
  std::u32string points;
  for (size_t at = 0; at < utf8.size();) {
    const uint8_t lead = static_cast<uint8_t>(utf8[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t index = 1; index < length && at + index < utf8.size(); ++index) {
      point = (point << 6) | (static_cast<uint8_t>(utf8[at + index]) & 0x3F);
    }
    points += point;
    at += length;
  }
  std::string bytes;
  const auto unit = [&](char16_t value) {
    const char high = static_cast<char>(value >> 8);
    const char low = static_cast<char>(value & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  for (const char32_t point : points) {
    if (point < 0x10000) {
      unit(static_cast<char16_t>(point));
    } else {
      unit(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      unit(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    }
  }
  return bytes;
}

}  // namespace

SecretScan::SecretScan(std::vector<std::string> secrets) {
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestSecret) {
      ADD_FAILURE() << "a planted secret must be at least " << kShortestSecret << " bytes: \"" << secret << "\"";
      continue;
    }
    addNeedles(secret);
  }
}

void SecretScan::addNeedles(const std::string& secret) {
  // Forms that come out the same (base64 without "+" or "/" in either
  // alphabet) are looked for once.
  const auto add = [&](const char* encoding, std::string bytes) {
    for (const Needle& needle : m_needles) {
      if (needle.secret == secret && needle.bytes == bytes) return;
    }
    m_needles.push_back({secret, encoding, std::move(bytes)});
  };
  add("utf-8", secret);
  add("utf-16le", utf16(secret, false));
  add("utf-16be", utf16(secret, true));
  for (const bool url : {false, true}) {
    for (size_t offset = 0; offset < 3; ++offset) {
      const std::string core = base64Core(secret, offset, url);
      if (!core.empty()) add(url ? "base64url" : "base64", core);
    }
  }
  add("hex", hex(secret, false));
  add("HEX", hex(secret, true));
}

std::vector<SecretScan::Finding> SecretScan::scanBlob(std::string_view bytes, const std::string& where) const {
  std::vector<Finding> findings;
  for (const Needle& needle : m_needles) {
    for (size_t at = bytes.find(needle.bytes); at != std::string_view::npos; at = bytes.find(needle.bytes, at + 1)) {
      findings.push_back({needle.secret, needle.encoding, where + " @" + std::to_string(at)});
    }
  }
  return findings;
}

std::vector<SecretScan::Finding> SecretScan::scanFolder(const std::string& path) const {
  namespace fs = std::filesystem;
  std::vector<Finding> findings;
  std::error_code error;
  if (!fs::is_directory(path, error)) return findings;
  for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
    if (!entry->is_regular_file(error) || entry->is_symlink(error)) continue;
    std::ifstream file(entry->path(), std::ios::binary);
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::vector<Finding> found = scanBlob(contents, entry->path().string());
    findings.insert(findings.end(), found.begin(), found.end());
  }
  return findings;
}

std::string SecretScan::describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& finding : findings) {
    text += "\"" + finding.secret + "\" as " + finding.encoding + " in " + finding.where + "\n";
  }
  return text;
}

}  // namespace test_doubles
