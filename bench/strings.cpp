// Comparing and searching ZString against the same work on std::u16string, in
// one run: the std figures are the floor a UTF-16 string can reach.
// std::u16string has no case-insensitive operations; its figures use an ASCII
// case projection, which is less work than the full Unicode case folding
// ZString does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "foundation/ZString.h"

namespace {

ZSmartPtr<ZString> makeString(const std::u16string& text) {
  return ZString::createWithBytes(text.data(), text.size() * 2, kZStringEncodingUTF16LE);
}

// Mixed-case text of `length` units, "Lorem ipsum ..." repeated.
std::u16string sampleText(size_t length) {
  static constexpr std::u16string_view kWords = u"Lorem Ipsum dolor Sit amet, consectetur Adipiscing elit ";
  std::u16string text;
  while (text.size() < length) text.append(kWords);
  text.resize(length);
  return text;
}

std::u16string swapCase(std::u16string text) {
  for (char16_t& unit : text) {
    if (unit >= u'a' && unit <= u'z')
      unit = static_cast<char16_t>(unit - 32);
    else if (unit >= u'A' && unit <= u'Z')
      unit = static_cast<char16_t>(unit + 32);
  }
  return text;
}

constexpr char16_t asciiLower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit | 0x20 : unit; }

int compareIgnoringASCIICase(const std::u16string& a, const std::u16string& b) {
  const auto order = std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) { return asciiLower(x) <=> asciiLower(y); });
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

enum class Pair { kEqual, kOtherCase, kDifferEarly, kDifferLate };

std::u16string partnerOf(const std::u16string& text, Pair pair) {
  std::u16string other = text;
  switch (pair) {
    case Pair::kEqual: break;
    case Pair::kOtherCase: other = swapCase(text); break;
    case Pair::kDifferEarly: other.front() = u'#'; break;
    case Pair::kDifferLate: other.back() = u'#'; break;
  }
  return other;
}

void BM_ZStringCompare(benchmark::State& state, Pair pair, ZStringOptions options) {
  const std::u16string text = sampleText(static_cast<size_t>(state.range(0)));
  ZSmartPtr<ZString> a = makeString(text);
  ZSmartPtr<ZString> b = makeString(partnerOf(text, pair));
  for (auto _ : state) benchmark::DoNotOptimize(a->compareWithOptions(b.get(), options));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdCompare(benchmark::State& state, Pair pair, bool ignoreCase) {
  const std::u16string a = sampleText(static_cast<size_t>(state.range(0)));
  const std::u16string b = partnerOf(a, pair);
  for (auto _ : state) benchmark::DoNotOptimize(ignoreCase ? compareIgnoringASCIICase(a, b) : a.compare(b));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A short needle that occurs once, near the end of a long haystack.
std::u16string haystackWithNeedle(size_t length, const std::u16string& needle) {
  std::u16string text = sampleText(length);
  text.replace(text.size() - needle.size() - 7, needle.size(), needle);
  return text;
}

constexpr std::u16string_view kNeedle = u"Needle42";

void BM_ZStringSearch(benchmark::State& state, ZStringOptions options) {
  const std::u16string needle(kNeedle);
  ZSmartPtr<ZString> haystack = makeString(haystackWithNeedle(static_cast<size_t>(state.range(0)), needle));
  ZSmartPtr<ZString> wanted = makeString(options & kZStringCaseInsensitive ? swapCase(needle) : needle);
  for (auto _ : state) benchmark::DoNotOptimize(haystack->rangeOfString(wanted.get(), options));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdSearch(benchmark::State& state, bool ignoreCase) {
  const std::u16string needle(kNeedle);
  const std::u16string haystack = haystackWithNeedle(static_cast<size_t>(state.range(0)), needle);
  const std::u16string wanted = ignoreCase ? swapCase(needle) : needle;
  for (auto _ : state) {
    if (ignoreCase) {
      benchmark::DoNotOptimize(std::search(haystack.begin(), haystack.end(), wanted.begin(), wanted.end(),
                                           [](char16_t x, char16_t y) { return asciiLower(x) == asciiLower(y); }));
    } else {
      benchmark::DoNotOptimize(haystack.find(wanted));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int64_t kCompareLength = 1024;
constexpr int64_t kHaystackLength = 64 * 1024;

BENCHMARK_CAPTURE(BM_ZStringCompare, equal, Pair::kEqual, 0)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_StdCompare, equal, Pair::kEqual, false)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_ZStringCompare, differ_early, Pair::kDifferEarly, 0)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_StdCompare, differ_early, Pair::kDifferEarly, false)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_ZStringCompare, differ_late, Pair::kDifferLate, 0)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_StdCompare, differ_late, Pair::kDifferLate, false)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_ZStringCompare, case_insensitive, Pair::kOtherCase, kZStringCaseInsensitive)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_StdCompare, case_insensitive_ascii, Pair::kOtherCase, true)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_ZStringCompare, case_insensitive_differ_early, Pair::kDifferEarly, kZStringCaseInsensitive)
    ->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_StdCompare, case_insensitive_ascii_differ_early, Pair::kDifferEarly, true)->Arg(kCompareLength);
BENCHMARK_CAPTURE(BM_ZStringCompare, numeric, Pair::kEqual, kZStringNumeric)->Arg(kCompareLength);

BENCHMARK_CAPTURE(BM_ZStringSearch, literal, 0)->Arg(kHaystackLength);
BENCHMARK_CAPTURE(BM_StdSearch, literal, false)->Arg(kHaystackLength);
BENCHMARK_CAPTURE(BM_ZStringSearch, case_insensitive, kZStringCaseInsensitive)->Arg(kHaystackLength);
BENCHMARK_CAPTURE(BM_StdSearch, case_insensitive_ascii, true)->Arg(kHaystackLength);

}  // namespace
