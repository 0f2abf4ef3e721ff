// Collecting the texts that the library-access API hands to a callback one at
// a time (compiler messages, class names), for delivery into the host's
// buffers once the API call has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tavimgr/core/message_text.h"
#include "tavimgr/core/root_object.h"

namespace tavimgr {

// Room of the buffer through which every callback text passes, without its
// terminator. Longer texts are shortened to it.
constexpr std::size_t kCallbackTextSize = 256;

// Counts reach the host as 16-bit signed values, so no more texts than this
// can be delivered.
constexpr std::size_t kLargestDeliveredCount = 32767;

class StringCollection {
 public:
  // Keeps a copy of `text` and returns the number of texts now kept. Texts
  // past kLargestDeliveredCount could never reach the host and are dropped.
  std::int16_t Append(std::string_view text);
  std::int16_t count() const { return static_cast<std::int16_t>(texts_.size()); }
  const std::vector<std::string>& texts() const { return texts_; }

  // Copies text i, with its terminator, into the buffer that `buffers[i]`
  // points to, for every text kept. Other elements are not touched.
  void DeliverTo(char* const* buffers) const;

 private:
  std::vector<std::string> texts_;
};

class CompileMessages : public RootObject {
 public:
  StringCollection messages;
};

class HierarchyNames : public RootObject {
 public:
  StringCollection names;
};

// The buffer that the callbacks share.
class CallbackTextBuffer {
 public:
  // Copies at most kCallbackTextSize bytes of `text`, never ending inside a
  // two-byte character, and returns the copy.
  std::string_view Take(const char* text, textkit::LeadByteTest is_lead_byte);
  const char* text() const { return text_; }

 private:
  char text_[kCallbackTextSize + 1] = {};
};

// What both callbacks do with the text of a record: pass it through `buffer`
// into `under_way`, returning the number of texts collected so far. With no
// collection under way it does nothing and returns 0. A text that cannot be
// kept for want of memory is dropped.
std::int16_t CollectCallbackText(StringCollection* under_way, CallbackTextBuffer& buffer, const char* text,
                                 textkit::LeadByteTest is_lead_byte);

// A collector made current for the life of this object, for one export call:
// the callback reaches it through `current`, which is reset when the call ends,
// so that a late callback finds no collector.
template <typename Collector>
class CollectionUnderWay {
 public:
  explicit CollectionUnderWay(Collector*& current)
      : current_(current), previous_(current), collector_(new (std::nothrow) Collector) {
    if (collector_) current_ = collector_.get();
  }
  ~CollectionUnderWay() { current_ = previous_; }
  CollectionUnderWay(const CollectionUnderWay&) = delete;
  CollectionUnderWay& operator=(const CollectionUnderWay&) = delete;

  // Null when the collector could not be made.
  Collector* get() const { return collector_.get(); }

 private:
  Collector*& current_;
  Collector* previous_;
  std::unique_ptr<Collector> collector_;
};

// A hierarchy query knows the entry types 0 to 10 (low 16 bits of the host's
// value); it is given 0 for any other.
std::int32_t HierarchyEntryType(std::int32_t host_entry_type);

}  // namespace tavimgr
