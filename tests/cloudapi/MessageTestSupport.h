#pragma once
// Runs storage API messages on the main loop and records their completions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "http/ZHTTPJSONMessage.h"
#include "http/ZJSON.h"
#include "tests/httpclient/HTTPClientTestSupport.h"

namespace cloudapi_test {

using http_test::runMainLoopUntil;

// Every completion of one message.
struct Completion {
  int count = 0;
  ZSmartPtr<ZObject> result;
  int32_t status = 0;
  int32_t error = 0;
  int32_t userTag = 0;
  bool offMainThread = false;
  std::thread::id mainThread = std::this_thread::get_id();

  // The record outlives the test's use of it, so a late second completion
  // still counts.
  static std::shared_ptr<Completion> listenTo(ZHTTPJSONMessage* message) {
    auto completion = std::make_shared<Completion>();
    message->m_completionListeners.addSelector(
        completion.get(), [completion](ZHTTPJSONMessage* sender, ZObject* value, int32_t status, int32_t error) {
          if (std::this_thread::get_id() != completion->mainThread) completion->offMainThread = true;
          ++completion->count;
          completion->result.reset(value);
          completion->status = status;
          completion->error = error;
          completion->userTag = sender->userTag();
        });
    return completion;
  }

  ZSmartPtr<ZDictionary> dictionary() const { return zCast<ZDictionary>(result); }
  // The string under the key of a dictionary result, or "".
  std::string string(const char* key) const {
    const ZSmartPtr<ZDictionary> values = dictionary();
    const ZSmartPtr<ZString> value = values ? values->objectForKeyAs<ZString>(zString(key).get()) : nullptr;
    return value ? value->utf8String() : "";
  }
  ZSmartPtr<ZNumber> number(const char* key) const {
    const ZSmartPtr<ZDictionary> values = dictionary();
    return values ? values->objectForKeyAs<ZNumber>(zString(key).get()) : nullptr;
  }
};

// The JSON value of the text (a test's own, so it must parse).
inline ZSmartPtr<ZObject> json(const std::string& value) {
  ZSmartPtr<ZObject> parsed = ZJSON::parse(zString(value).get());
  EXPECT_TRUE(parsed) << value;
  return parsed;
}

inline ZSmartPtr<ZHTTPJSONMessage> message(const std::string& url, const std::string& arguments, int32_t style,
                                           const char* token = nullptr) {
  return ZHTTPJSONMessage::create(zString(url).get(), json(arguments).get(), token ? zString(token).get() : nullptr,
                                  style);
}

// Starts the message and runs the main loop until its completion (at most a
// minute).
inline std::shared_ptr<Completion> run(ZHTTPJSONMessage* message) {
  std::shared_ptr<Completion> completion = Completion::listenTo(message);
  message->start();
  EXPECT_TRUE(runMainLoopUntil([&] { return completion->count > 0; }, 120)) << "no completion";
  EXPECT_EQ(completion->count, 1);
  EXPECT_FALSE(completion->offMainThread);
  return completion;
}

inline std::string bytes(const ZData* data) { return http_test::string(data); }

}  // namespace cloudapi_test
