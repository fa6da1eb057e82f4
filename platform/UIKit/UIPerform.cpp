#include "platform/UIKit/UIPerform.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// Per target with pending calls: a generation that a cancel of all its calls
// moves on, and per selector one that a cancel of that selector moves on. A
// call runs only when both still have the values it was scheduled under.
// Entries go when their last pending call has run or been dropped, so the
// records never outgrow the calls in the main loop's queue.
struct SelectorRecord {
  uint64_t generation = 0;
  uint64_t pending = 0;
};
struct TargetRecord {
  uint64_t generation = 0;
  uint64_t pending = 0;
  std::map<std::string, SelectorRecord, std::less<>> selectors;
};

std::mutex s_mutex;
std::map<const void*, TargetRecord>& records() {
  static auto* const map = new std::map<const void*, TargetRecord>;
  return *map;
}

}  // namespace

namespace uiperform {

Ticket schedule(const void* target, const char* selector) {
  std::lock_guard lock(s_mutex);
  TargetRecord& record = records()[target];
  SelectorRecord& named = record.selectors[selector];
  ++record.pending;
  ++named.pending;
  return {record.generation, named.generation};
}

bool finish(const void* target, const char* selector, const Ticket& ticket) {
  std::lock_guard lock(s_mutex);
  auto found = records().find(target);
  if (found == records().end()) return false;
  TargetRecord& record = found->second;
  auto named = record.selectors.find(selector);
  if (named == record.selectors.end()) return false;
  const bool live =
      record.generation == ticket.targetGeneration && named->second.generation == ticket.selectorGeneration;
  if (--named->second.pending == 0) record.selectors.erase(named);
  if (--record.pending == 0) records().erase(found);
  return live;
}

}  // namespace uiperform

void uiCancelPreviousPerformRequests(const UIObject* target) {
  std::lock_guard lock(s_mutex);
  auto found = records().find(target);
  if (found != records().end()) ++found->second.generation;
}

void uiCancelPreviousPerformRequests(const UIObject* target, const char* selector) {
  std::lock_guard lock(s_mutex);
  auto found = records().find(target);
  if (found == records().end()) return;
  auto named = found->second.selectors.find(selector);
  if (named != found->second.selectors.end()) ++named->second.generation;
}

void uiRunAfterDelay(double seconds, std::function<void()> call) {
  // Nothing cancels these by target, so all share one.
  static const char tag = 0;
  auto posted = ZSelectorMethod<void()>::createPlatform(&tag, std::move(call));
  ZObjectExecutor::performAfterDelay(posted.get(), seconds);
}
