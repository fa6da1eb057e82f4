// Reading and writing a 1 MB folder listing of the cloud storage API, against
// nlohmann::json and RapidJSON (the fast reference) on the same bytes in the
// same run. Every reader starts from the UTF-8 bytes of the reply and builds a
// whole tree of its own values; every writer ends with UTF-8 bytes (ours
// escapes everything beyond ASCII, so its text is a little longer).

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "http/ZJSON.h"

namespace {

constexpr size_t kDocumentSize = 1 << 20;

// A list-folder reply: file and folder entries with names in several scripts,
// paths, ids, dates, revisions, sizes, flags and content hashes.
std::string makeListing(int* entries) {
  static const char* const names[] = {"Report",     "B\xC3\xBCro-Notizen", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                      "Screenshot", "caf\xC3\xA9 menu",    "Backup \\\"old\\\""};
  std::string text = "{\"entries\":[";
  int count = 0;
  while (text.size() < kDocumentSize - 200) {
    char entry[1024];
    const bool folder = count % 9 == 0;
    const std::string name = std::string(names[count % 6]) + " " + std::to_string(count);
    const std::string path = "/Calyra/Servers/" + std::to_string(count % 37) + "/" + name;
    if (folder) {
      std::snprintf(entry, sizeof entry,
                    "%s{\".tag\":\"folder\",\"name\":\"%s\",\"path_lower\":\"%s\","
                    "\"path_display\":\"%s\",\"id\":\"id:Fq%08XAAAAAAAAA\"}",
                    count ? "," : "", name.c_str(), path.c_str(), path.c_str(), count * 2654435761u);
    } else {
      std::snprintf(
          entry, sizeof entry,
          "%s{\".tag\":\"file\",\"name\":\"%s.cyserver\",\"path_lower\":\"%s\","
          "\"path_display\":\"%s.cyserver\",\"id\":\"id:a4%08XAAAAAAAAAXw\","
          "\"client_modified\":\"2026-%02d-%02dT%02d:%02d:%02dZ\",\"server_modified\":\"2026-%02d-%02dT10:00:00Z\","
          "\"rev\":\"a1c10ce0dd78%08x\",\"size\":%d,\"is_downloadable\":%s,\"mtime\":%d.%03d,"
          "\"content_hash\":\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca4%014x\"}",
          count ? "," : "", name.c_str(), path.c_str(), path.c_str(), count * 40503u, 1 + count % 12, 1 + count % 28,
          count % 24, count % 60, (count * 7) % 60, 1 + count % 12, 1 + count % 28, count * 69069u,
          100 + count * 37 % 900000, count % 5 ? "true" : "false", 1700000000 + count, count % 1000, count);
    }
    text += entry;
    ++count;
  }
  text += "],\"cursor\":\"ZtkX9_EHj3x7PMkVuFIhwKYXEpwpLwyxp9vMKomUhllil9q7eWiAu\",\"has_more\":false}";
  *entries = count;
  return text;
}

const std::string& listing(int* entries = nullptr) {
  static int count = 0;
  static const std::string text = makeListing(&count);
  if (entries) *entries = count;
  return text;
}

ZSmartPtr<ZObject> ourTree() {
  const std::string& text = listing();
  return ZJSON::parse(ZString::createWithBytes(text.data(), text.size(), kZStringEncodingUTF8).get());
}

void BM_ZJSONParse(benchmark::State& state) {
  int entries = 0;
  const std::string& text = listing(&entries);
  for (auto _ : state) {
    ZSmartPtr<ZString> string = ZString::createWithBytes(text.data(), text.size(), kZStringEncodingUTF8);
    ZSmartPtr<ZObject> tree = ZJSON::parse(string.get());
    if (!tree) state.SkipWithError("not read");
    benchmark::DoNotOptimize(tree.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ZJSONParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  int entries = 0;
  const std::string& text = listing(&entries);
  for (auto _ : state) {
    nlohmann::json tree = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

// RapidJSON copies every string into its document's own pool, as the other
// two readers copy them into their values.
void BM_RapidJSONParse(benchmark::State& state) {
  int entries = 0;
  const std::string& text = listing(&entries);
  for (auto _ : state) {
    rapidjson::Document tree;
    tree.Parse(text.data(), text.size());
    if (tree.HasParseError()) state.SkipWithError("not read");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_RapidJSONParse)->Unit(benchmark::kMillisecond);

void BM_ZJSONWrite(benchmark::State& state) {
  int entries = 0;
  listing(&entries);
  ZSmartPtr<ZObject> tree = ourTree();
  uint64_t length = 0;
  for (auto _ : state) {
    ZSmartPtr<ZString> text = ZJSON::serialize(tree.get());
    ZSmartPtr<ZData> bytes = text ? text->dataUsingEncoding(kZStringEncodingUTF8) : nullptr;
    if (!bytes) state.SkipWithError("not written");
    length = bytes ? bytes->length() : 0;
    benchmark::DoNotOptimize(bytes.get());
  }
  state.counters["bytes"] = static_cast<double>(length);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ZJSONWrite)->Unit(benchmark::kMillisecond);

void BM_NlohmannWrite(benchmark::State& state) {
  int entries = 0;
  const nlohmann::json tree = nlohmann::json::parse(listing(&entries));
  uint64_t length = 0;
  for (auto _ : state) {
    std::string text = tree.dump();
    length = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(length);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_NlohmannWrite)->Unit(benchmark::kMillisecond);

void BM_RapidJSONWrite(benchmark::State& state) {
  int entries = 0;
  const std::string& text = listing(&entries);
  rapidjson::Document tree;
  tree.Parse(text.data(), text.size());
  uint64_t length = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    if (!tree.Accept(writer)) state.SkipWithError("not written");
    length = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.counters["bytes"] = static_cast<double>(length);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_RapidJSONWrite)->Unit(benchmark::kMillisecond);

}  // namespace
