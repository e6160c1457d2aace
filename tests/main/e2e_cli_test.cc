#include <gtest/gtest.h>

#include "main/e2e_util.h"

namespace vt::test {
namespace {

TEST(E2eUtilTest, CapturesBothStreamsAndStatus) {
  TempDir dir;
  RunOptions opts;
  opts.cwd = dir.path();
  opts.set_env = {{"VT_PROBE", "x"}};
  RunResult r = run_program("/bin/sh", {"-c", "printf out; printf \"$VT_PROBE\" >&2; pwd >&2; exit 3"}, opts);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "x" + dir.path() + "\n");
}

}  // namespace
}  // namespace vt::test
