/*
 * Routes a parsed command to its handler. The type held in the variant alone decides which one
 * runs, and the handler's outcome is passed back unchanged.
 */
#include "dispatch.h"

#include <ostream>
#include <type_traits>
#include <utility>

#include "attest.h"
#include "demo.h"
#include "keygen.h"
#include "new_record.h"
#include "page.h"
#include "prune.h"
#include "run.h"
#include "seal_verify.h"
#include "show.h"

namespace vt::cli {

CommandOutcome dispatch(Command command, std::ostream& out, std::ostream& err) {
  // The lambda is instantiated once per alternative, and if constexpr drops the branches of other
  // types, whose handler calls would not compile with this record.
  return std::visit(
      [&](auto&& args) -> CommandOutcome {
        using T = std::decay_t<decltype(args)>;
        // decay_t has removed the reference that auto&& adds; without that no comparison would
        // match.
        if constexpr (std::is_same_v<T, DemoArgs>) {
          return run_demo(out);
        } else if constexpr (std::is_same_v<T, NewArgs>) {
          return run_new(args, out);
        } else if constexpr (std::is_same_v<T, RecordArgs>) {
          return run_record(args, out);
        } else if constexpr (std::is_same_v<T, RunArgs>) {
          return run_run(args, out, err);
        } else if constexpr (std::is_same_v<T, SealArgs>) {
          return run_seal(args, out, err);
        } else if constexpr (std::is_same_v<T, VerifyArgs>) {
          return run_verify(args, out);
        } else if constexpr (std::is_same_v<T, PruneArgs>) {
          return run_prune(args, out, err);
        } else if constexpr (std::is_same_v<T, KeygenArgs>) {
          return run_keygen(args, out);
        } else if constexpr (std::is_same_v<T, RenderArgs>) {
          return run_render(args, out, err);
        } else if constexpr (std::is_same_v<T, ShowArgs>) {
          return run_show(args, out);
        } else {
          // A type added to Command without a branch of its own lands here and stops the build.
          static_assert(std::is_same_v<T, AttestArgs>, "every command needs a handler");
          return run_attest(args, out, err);
        }
      },
      std::move(command));
}

}  // namespace vt::cli
