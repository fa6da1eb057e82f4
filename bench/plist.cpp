// Writing and reading a list of 10,000 computer-like records as a binary
// property list, against libplist on the same records in the same run. Both
// readers read the same bytes (what our writer made); libplist writes its own
// tree built from the same records.

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr int kRecords = 10000;

struct Record {
  std::string name;
  std::string address;
  std::string kind;
  std::string user;
  std::string identifier;
  std::string group;
  std::string note;  // not ASCII
  int64_t port;
  int64_t quality;
  int64_t width;
  int64_t height;
  bool encrypted;
  bool tunnel;
  double lastConnected;  // seconds since 2001
  std::vector<uint8_t> thumbnail;
  std::vector<std::string> tags;
};

std::vector<Record> makeRecords() {
  static const char* const kinds[] = {"vnc", "rdp", "vela"};
  std::vector<Record> records;
  for (int i = 0; i < kRecords; ++i) {
    Record r;
    r.name = "Office Mac " + std::to_string(i);
    r.address = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    r.kind = kinds[i % 3];
    r.user = "user" + std::to_string(i % 50);
    char identifier[40];
    std::snprintf(identifier, sizeof identifier, "%08X-0000-4000-8000-%012X", i * 2654435761u, i * 40503u);
    r.identifier = identifier;
    r.group = "Group " + std::to_string(i % 20);
    r.note = "B\xC3\xBCro " + std::to_string(i);
    r.port = 5900 + i % 3;
    r.quality = i % 10;
    r.width = 1920;
    r.height = 1080;
    r.encrypted = i % 2 == 0;
    r.tunnel = i % 7 == 0;
    r.lastConnected = 700000000.0 + i * 60.5;
    r.thumbnail.resize(64);
    for (size_t b = 0; b < r.thumbnail.size(); ++b) r.thumbnail[b] = static_cast<uint8_t>(i + b);
    r.tags = {"work", "floor " + std::to_string(i % 5)};
    records.push_back(std::move(r));
  }
  return records;
}

ZSmartPtr<ZArray> makeZTree(const std::vector<Record>& records) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const Record& r : records) {
    ZSmartPtr<ZMutableDictionary> d = ZMutableDictionary::create();
    d->setObjectForKey(zString(r.name), zString("name"));
    d->setObjectForKey(zString(r.address), zString("address"));
    d->setObjectForKey(zString(r.kind), zString("type"));
    d->setObjectForKey(zString(r.user), zString("username"));
    d->setObjectForKey(zString(r.identifier), zString("uuid"));
    d->setObjectForKey(zString(r.group), zString("group"));
    d->setObjectForKey(zString(r.note), zString("notes"));
    d->setObjectForKey(ZNumber::numberWithLongLong(r.port), zString("port"));
    d->setObjectForKey(ZNumber::numberWithLongLong(r.quality), zString("vnc.quality"));
    d->setObjectForKey(ZNumber::numberWithLongLong(r.width), zString("rdp.width"));
    d->setObjectForKey(ZNumber::numberWithLongLong(r.height), zString("rdp.height"));
    d->setObjectForKey(ZNumber::numberWithBool(r.encrypted), zString("apple.encryption"));
    d->setObjectForKey(ZNumber::numberWithBool(r.tunnel), zString("ssh.enabled"));
    d->setObjectForKey(ZDate::createWithSecondsSinceReferenceDate(r.lastConnected), zString("lastConnected"));
    d->setObjectForKey(ZData::createWithBytes(r.thumbnail.data(), r.thumbnail.size()), zString("thumbnail"));
    ZSmartPtr<ZMutableArray> tags = ZMutableArray::create();
    for (const std::string& tag : r.tags) tags->addObject(zString(tag));
    d->setObjectForKey(tags, zString("tags"));
    list->addObject(d);
  }
  return list;
}

plist_t makeLibplistTree(const std::vector<Record>& records) {
  plist_t list = plist_new_array();
  for (const Record& r : records) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "name", plist_new_string(r.name.c_str()));
    plist_dict_set_item(d, "address", plist_new_string(r.address.c_str()));
    plist_dict_set_item(d, "type", plist_new_string(r.kind.c_str()));
    plist_dict_set_item(d, "username", plist_new_string(r.user.c_str()));
    plist_dict_set_item(d, "uuid", plist_new_string(r.identifier.c_str()));
    plist_dict_set_item(d, "group", plist_new_string(r.group.c_str()));
    plist_dict_set_item(d, "notes", plist_new_string(r.note.c_str()));
    plist_dict_set_item(d, "port", plist_new_uint(static_cast<uint64_t>(r.port)));
    plist_dict_set_item(d, "vnc.quality", plist_new_uint(static_cast<uint64_t>(r.quality)));
    plist_dict_set_item(d, "rdp.width", plist_new_uint(static_cast<uint64_t>(r.width)));
    plist_dict_set_item(d, "rdp.height", plist_new_uint(static_cast<uint64_t>(r.height)));
    plist_dict_set_item(d, "apple.encryption", plist_new_bool(r.encrypted));
    plist_dict_set_item(d, "ssh.enabled", plist_new_bool(r.tunnel));
    const auto seconds = static_cast<int32_t>(r.lastConnected);
    plist_dict_set_item(d, "lastConnected",
                        plist_new_date(seconds, static_cast<int32_t>((r.lastConnected - seconds) * 1e6)));
    plist_dict_set_item(d, "thumbnail",
                        plist_new_data(reinterpret_cast<const char*>(r.thumbnail.data()), r.thumbnail.size()));
    plist_t tags = plist_new_array();
    for (const std::string& tag : r.tags) plist_array_append_item(tags, plist_new_string(tag.c_str()));
    plist_dict_set_item(d, "tags", tags);
    plist_array_append_item(list, d);
  }
  return list;
}

const std::vector<Record>& records() {
  static const std::vector<Record> made = makeRecords();
  return made;
}

// What both readers read.
const std::vector<uint8_t>& ourBytes() {
  static const std::vector<uint8_t> bytes = [] {
    ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(makeZTree(records()).get());
    return std::vector<uint8_t>(data->bytes(), data->bytes() + data->length());
  }();
  return bytes;
}

void BM_ZPropertyListWrite(benchmark::State& state) {
  ZSmartPtr<ZArray> tree = makeZTree(records());
  uint64_t length = 0;
  for (auto _ : state) {
    ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(tree.get());
    length = data->length();
    benchmark::DoNotOptimize(data.get());
  }
  state.counters["bytes"] = static_cast<double>(length);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ZPropertyListWrite)->Unit(benchmark::kMillisecond);

void BM_LibplistWrite(benchmark::State& state) {
  plist_t tree = makeLibplistTree(records());
  uint32_t length = 0;
  for (auto _ : state) {
    char* bytes = nullptr;
    plist_to_bin(tree, &bytes, &length);
    benchmark::DoNotOptimize(bytes);
    plist_to_bin_free(bytes);
  }
  plist_free(tree);
  state.counters["bytes"] = length;
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LibplistWrite)->Unit(benchmark::kMillisecond);

void BM_ZPropertyListRead(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = ourBytes();
  for (auto _ : state) {
    ZSmartPtr<ZObject> tree = ZPropertyList::readBinary(bytes.data(), bytes.size());
    if (!tree) state.SkipWithError("not read");
    benchmark::DoNotOptimize(tree.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ZPropertyListRead)->Unit(benchmark::kMillisecond);

void BM_LibplistRead(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = ourBytes();
  for (auto _ : state) {
    plist_t tree = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &tree);
    if (!tree) state.SkipWithError("not read");
    benchmark::DoNotOptimize(tree);
    plist_free(tree);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LibplistRead)->Unit(benchmark::kMillisecond);

}  // namespace
