// URL parsing with ZURL against a hand-written std::string_view splitter of
// the same fields, in one run. The splitter follows the same rules (fragment
// at the first "#", query at the first "?", user information at the last "@",
// bracketed hosts, default ports, the path decoded) but makes no objects, so
// its figures are the floor for taking a URL text apart.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ZString.h"
#include "foundation/ZURL.h"

namespace {

constexpr const char* kSamples[] = {
    "ws://h",
    "https://cloud.example.com/api/v2/files/list?cursor=abc&limit=100",
    "wss://user:secret@[fe80::1]:8443/socket/a%20b?token=x%2By#frag",
};

struct Fields {
  std::string_view scheme, user, password, host, query, fragment, rawPath;
  std::string path;
  int64_t port = -1;
  bool hasPort = false;
};

int64_t defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "vnc") return 5900;
  if (scheme == "ssh") return 22;
  if (scheme == "rdp") return 3389;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void decode(std::string_view raw, std::string& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
      i += 2;
    } else {
      out.push_back(raw[i]);
    }
  }
}

bool split(std::string_view s, Fields& f) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  f.scheme = s.substr(0, colon);
  std::string_view r = s.substr(colon + 1);
  f.fragment = f.query = {};
  if (const size_t hash = r.find('#'); hash != std::string_view::npos) {
    f.fragment = r.substr(hash + 1);
    r = r.substr(0, hash);
  }
  if (const size_t question = r.find('?'); question != std::string_view::npos) {
    f.query = r.substr(question + 1);
    r = r.substr(0, question);
  }
  if (!r.starts_with("//")) return false;
  r.remove_prefix(2);
  const size_t slash = r.find('/');
  std::string_view authority = r.substr(0, slash);
  f.rawPath = slash == std::string_view::npos ? std::string_view{} : r.substr(slash);
  f.user = f.password = {};
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view info = authority.substr(0, at);
    const size_t separator = info.find(':');
    f.user = info.substr(0, separator);
    if (separator != std::string_view::npos) f.password = info.substr(separator + 1);
    authority = authority.substr(at + 1);
  }
  std::string_view portText;
  bool hasPortText = false;
  if (authority.size() > 2 && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    f.host = authority.substr(0, close + 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') {
      portText = authority.substr(close + 2);
      hasPortText = true;
    }
  } else if (const size_t last = authority.rfind(':'); last != std::string_view::npos) {
    f.host = authority.substr(0, last);
    portText = authority.substr(last + 1);
    hasPortText = true;
  } else {
    f.host = authority;
  }
  if (hasPortText) {
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), f.port);
    if (error != std::errc() || end != portText.data() + portText.size()) return false;
  } else {
    f.port = defaultPort(f.scheme);
  }
  f.hasPort = f.port >= 0;
  decode(f.rawPath, f.path);
  return true;
}

void BM_ZURLParse(benchmark::State& state) {
  ZSmartPtr<ZString> text = ZString::createWithUTF8String(kSamples[state.range(0)]);
  for (auto _ : state) {
    ZSmartPtr<ZURL> url = ZURL::createWithString(text.get());
    benchmark::DoNotOptimize(url.get());
  }
}
BENCHMARK(BM_ZURLParse)->DenseRange(0, 2);

void BM_StringViewSplit(benchmark::State& state) {
  const std::string_view text = kSamples[state.range(0)];
  Fields fields;
  for (auto _ : state) {
    const bool ok = split(text, fields);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(fields);
  }
}
BENCHMARK(BM_StringViewSplit)->DenseRange(0, 2);

}  // namespace
