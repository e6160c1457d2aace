// Text from a receipt, a file name or an argument reaches the terminal with
// its control characters escaped, so that it cannot redraw the screen or
// forge a verdict.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "format/receipt_file.h"
#include "integrity/lifecycle.h"
#include "main/e2e_util.h"
#include "support/fakes.h"

namespace vt {
namespace {

using test::RunResult;
using test::TempDir;

// A hostile receipt id: back to the start of the line, a forged verdict,
// and the real lines after it hidden.
const std::string kForgedId = "vt_1\r\x1B[2KVALID  vt_1\n       1 events\n\x1B[8m";
const std::string kForgedIdShown =
    "vt_1\\u000d\\u001b[2KVALID  vt_1\\u000a       1 events\\u000a\\u001b[8m";
// The bytes C2 9B are the UTF-8 form of U+009B, a single character that terminals may read as ESC
// and a bracket. The literal is split because the digit 1 would otherwise be read as part of the
// hex escape.
const std::string kClearScreen = "x\x1B[2J\xC2\x9B" "1m.receipt.json";
const std::string kClearScreenShown = "x\\u001b[2J\\u009b1m.receipt.json";

// The id and date are set after creation, which an open receipt allows as nothing is signed yet.
// The date in 2000 makes the receipt old enough for the prune case.
void write_open_receipt(const std::string& path, const std::string& id) {
  auto receipt = integrity::create_receipt({"s", "a@h", "auth", {}}, {30, true, {}}, test::any_clock());
  ASSERT_TRUE(receipt.ok());
  receipt.value().receipt_id = id;
  receipt.value().created_at = "2000-01-01T00:00:00Z";
  ASSERT_TRUE(format::write_receipt(path, receipt.value()).ok());
}

struct TerminalCase {
  const char* name;
  // Prepares the directory; may be empty.
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> args;  // "DIR" stands for the directory
  int status;
  // The expected texts may hold DIR as well; it is replaced there just as in the arguments.
  std::string out;
  std::string err;
};

TEST(TerminalOutputTest, UntrustedTextIsShownEscaped) {
  const std::vector<TerminalCase> cases = {
      {"receipt id in the verdict",
       [](const TempDir& dir) { write_open_receipt(dir.file("r.json"), kForgedId); },
       {"verify", "DIR/r.json"},
       3,
       "INVALID " + kForgedIdShown + "\n        receipt is open and has no signature\n",
       ""},
      {"file names in new",
       nullptr,
       {"new", "--out", "DIR/" + kClearScreen, "--actor", "a", "--authorization", "t",
        "--summary", "s"},
       0,
       "Created open receipt DIR/" + kClearScreenShown + "\nProtected signing key DIR/" +
           kClearScreenShown + ".key\nNext: vouchtrail run --receipt DIR/" + kClearScreenShown +
           " -- <command>\n",
       ""},
      {"file names in prune",
       [](const TempDir& dir) {
         // The leading letter keeps the two names apart with the same ending. Prune reports this
         // file as skipped on the error stream and the real receipt on standard output, so both
         // paths show an escaped name.
         test::write_file(dir.file("a" + kClearScreen), "junk");
         write_open_receipt(dir.file(kClearScreen), "vt_old");
       },
       {"prune", "--dir", "DIR", "--older-than", "1", "--dry-run"},
       0,
       "would delete DIR/" + kClearScreenShown + "\n1 expired receipt(s) matched\n",
       "skip DIR/a" + kClearScreenShown +
           ": invalid receipt JSON: expected value at line 1 column 1\n"},
      {"file name in an error line",
       nullptr,
       {"verify", "DIR/" + kClearScreen},
       1,
       "",
       "error: could not read DIR/" + kClearScreenShown + ": " + test::kMissingFile + "\n"},
      {"argument in a usage error",
       nullptr,
       {"verify", "--x\x1B[2J"},
       2,
       "",
       "error: unknown option '--x\\u001b[2J'\n\nUsage: vouchtrail verify [OPTIONS] "
       "<RECEIPT_JSON_OR_HTML>...\n\nRun 'vouchtrail verify --help' for more information.\n"},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that prune meets only the files its own case prepared.
    TempDir dir;
    // Calling an empty std::function would throw.
    if (c.prepare) c.prepare(dir);
    auto with_dir = [&](std::string text) {
      // The search resumes after the inserted path, so a DIR within that path is not replaced
      // again, which could go on without end. With /tmp/x, "DIR/r.json" becomes "/tmp/x/r.json"
      // and the search goes on from position 6.
      for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
        text.replace(at, 3, dir.path());
        at += dir.path().size();
      }
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(with_dir(arg));

    RunResult result = test::run_vouchtrail(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, with_dir(c.out));
    EXPECT_EQ(result.err, with_dir(c.err));
  }
}

}  // namespace
}  // namespace vt
