// Runs one command through run_process and reports how fast its output was
// drained. With no arguments the command writes 1 GiB of zeros to stdout;
// otherwise the arguments are the command. Meant to be run under
// `/usr/bin/time -v` (see bench_run_memory.sh) so that peak RSS shows whether
// memory stays flat however much the child writes.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "os/process.h"

int main(int argc, char** argv) {
  constexpr long long kBytes = 1LL << 30;
  std::vector<std::string> command(argv + 1, argv + argc);
  if (command.empty()) command = {"head", "-c", std::to_string(kBytes), "/dev/zero"};
  bool default_command = argc == 1;

  auto start = std::chrono::steady_clock::now();
  vt::os::ProcessResult result = vt::os::run_process(command);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  if (result.spawn_error) {
    std::fprintf(stderr, "bench_process: spawn failed: %s\n", result.spawn_error->c_str());
    return 1;
  }
  std::printf("exit code %d, kept %zu stdout bytes (truncated: %s), %.3f s", result.exit_code,
              result.out.head.size(), result.out.truncated ? "yes" : "no", elapsed.count());
  if (default_command && elapsed.count() > 0) {
    std::printf(", %.0f MiB/s", static_cast<double>(kBytes) / (1 << 20) / elapsed.count());
  }
  std::printf("\n");
  return result.exit_code == 0 ? 0 : 1;
}
