#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::format {

// Takes each event of a receipt as it is read, in the receipt's order. The
// event is gone after the call.
using EventSink = std::function<void(const Event&)>;

// Told once the events begin, before the first is handed over: the
// receipt's members read so far, with the chain head and proof that the
// receipt looks to end with taken from near its end (where the stored form
// has them) when they are found there. Only a guess, and what is read
// later decides; it lets the signed bytes be worked out while the events
// go by.
using EventsStart = std::function<void(const Receipt& head_so_far)>;

// decode_receipt, with the same results and messages, except that the
// events go to `each` as they are read instead of into the receipt, which
// comes back without any. When reading fails, the events before the
// failure have been handed over already.
Result<Receipt> decode_receipt_streamed(std::string_view text, const EventSink& each,
                                        const EventsStart& start = {});

// load_receipt in the same way: the same results and messages, the events
// to `each`. The file's bytes are let go of as reading passes them, so a
// receipt of millions of events is read in little more memory than one
// event (plus whatever `each` keeps).
Result<Receipt> load_receipt_streamed(const std::string& path, const EventSink& each,
                                      const EventsStart& start = {});

}  // namespace vt::format
