// The render command: the page of a sealed receipt, again. A page that seal
// could not write (a full disk) or that was lost can be made afterwards, and
// it is the same page byte for byte.

#include "page.h"

#include <ostream>
#include <utility>

#include "format/receipt_file.h"
#include "output_files.h"
#include "render/html.h"

namespace vt::cli {

CommandOutcome run_render(const RenderArgs& args, std::ostream& out, std::ostream& err) {
  auto loaded = format::load_receipt(args.receipt);
  if (!loaded.ok()) return std::move(loaded).error();
  const format::Receipt& receipt = loaded.value();
  // A page shows a finished record; an open receipt would still change
  // under it.
  if (receipt.state != format::ReceiptState::kSealed) {
    return Error{ErrorKind::kInvalidInput, "receipt is not sealed; seal it first"};
  }
  OutputFiles files;
  VT_RETURN_IF_ERROR(files.write(args.html, render::render_page(receipt), "readable receipt"));
  files.print(out, err);
  return 0;
}

}  // namespace vt::cli
