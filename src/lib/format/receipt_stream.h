#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "format/receipt_source.h"
#include "format/records.h"
#include "result.h"

namespace vt::format {

// Takes each event of a receipt as it is read, in the receipt's order. The
// event is gone after the call.
using EventSink = std::function<void(const Event&)>;

// Told once the events begin, before the first is handed over: the
// receipt's members read so far, and the chain head and proof when the
// text has not come to them yet, taken from near its end (where the
// stored form has them) when they are found there. Those two are only a
// guess, and what is read later decides; it lets the signed bytes be
// worked out while the events go by.
using EventsStart = std::function<void(const Receipt& head_so_far)>;

// decode_receipt of the source's text, with the same results and messages,
// except that the events go to `each` as they are read instead of into
// the receipt, which comes back without any. When reading fails, the
// events before the failure have been handed over already. The source's
// pages are let go of as reading passes them (a page's JSON is read where
// it stands, not copied out), so a receipt of millions of events is read
// in little more memory than one event (plus whatever `each` keeps). A
// file cut short meanwhile fails with ReceiptSource's shortened message.
Result<Receipt> read_receipt_streamed(ReceiptSource& source, const EventSink& each, const EventsStart& start = {});

// decode_receipt of the source's text, the receipt whole; the shortened
// message as above.
Result<Receipt> read_receipt_whole(const ReceiptSource& source);

// read_receipt_streamed of a text (valid UTF-8) that the caller holds.
Result<Receipt> decode_receipt_streamed(std::string_view text, const EventSink& each,
                                        const EventsStart& start = {});

// read_receipt_streamed of the file at `path`: load_receipt's results and
// messages, the events to `each`.
Result<Receipt> load_receipt_streamed(const std::string& path, const EventSink& each,
                                      const EventsStart& start = {});

}  // namespace vt::format
