// The render command: the page of a sealed receipt, again. A page that seal
// could not write (a full disk) or that was lost can be made afterwards, and
// it is the same page byte for byte.

#include "page.h"

#include <ostream>
#include <utility>

#include "format/receipt_file.h"
#include "format/terminal_text.h"
#include "format/utf8.h"
#include "render/html.h"
#include "render/page_file.h"

namespace vt::cli {

CommandOutcome run_render(const RenderArgs& args, std::ostream& out) {
  auto loaded = format::load_receipt(args.receipt);
  if (!loaded.ok()) return std::move(loaded).error();
  const format::Receipt& receipt = loaded.value();
  // A page shows a finished record; an open receipt would still change
  // under it.
  if (receipt.state != format::ReceiptState::kSealed) {
    return Error{ErrorKind::kInvalidInput, "receipt is not sealed; seal it first"};
  }
  VT_RETURN_IF_ERROR(render::write_page(args.html, render::render_page(receipt)));
  out << "Wrote readable receipt " + format::terminal_safe(format::shown_path(args.html)) + "\n";
  return 0;
}

}  // namespace vt::cli
