// Times the phases every command that touches a large receipt goes through:
// loading, the chain check, the stored encoding and the signed bundle's
// encoding. Builds a receipt of 10,000 events with about 1 KB of output each,
// stores it in a fresh temporary directory, and prints the best of a few runs
// per phase in milliseconds and MB/s.
//
// `bench_receipt --write PATH [--sealed [--key KEY]] [--events N]
// [--output-bytes B]` only stores such a receipt at PATH (open, or sealed
// with a fresh key, stored at KEY when asked), of N events (default 10,000)
// with about B bytes of output each (default 1,000), and exits, so that
// scripts can time the program itself on it (see run_benchmarks.sh).

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/receipt_file.h"
#include "format/record_json.h"
#include "integrity/chain.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "os/clock.h"

namespace {

using vt::format::Event;
using vt::format::JsonNumber;
using vt::format::JsonObject;
using vt::format::Receipt;

constexpr uint64_t kDefaultEvents = 10000;
constexpr size_t kDefaultOutputBytes = 1000;
constexpr int kRuns = 5;

// About `bytes` of build-log text, different for every event, with the
// tabs, quotes and newlines that the encoders must escape.
std::string log_text(uint64_t index, size_t bytes) {
  std::string text;
  int line = 0;
  while (text.size() < bytes) {
    text += "step " + std::to_string(index) + "." + std::to_string(line++) +
            "\tcompiled \"src/module.cc\" ok\n";
  }
  return text;
}

Receipt build_receipt(uint64_t events, size_t output_bytes) {
  Receipt receipt;
  receipt.format = vt::integrity::kFormatId;
  receipt.receipt_id = "vt_00112233445566778899aabbccddeeff";
  receipt.created_at = "2025-03-01T12:00:00Z";
  receipt.updated_at = receipt.created_at;
  receipt.subject = {"nightly build", "ci", "pipeline token", {"repo:example"}};
  receipt.policy = {30, true, {"API_TOKEN"}};
  std::string previous = vt::integrity::kGenesis;
  receipt.events.reserve(events);
  for (uint64_t i = 1; i <= events; ++i) {
    Event event;
    event.sequence = static_cast<uint64_t>(i);
    event.timestamp = "2025-03-01T12:00:00Z";
    event.kind = "command";
    event.tool = "make";
    event.command = std::vector<std::string>{"make", "-j2", "target" + std::to_string(i)};
    event.input = JsonObject{{"cwd", "/home/ci/src"}, {"attempt", JsonNumber::from_unsigned(1)}};
    event.output = JsonObject{{"stdout", log_text(i, output_bytes)},
                              {"stderr", ""},
                              {"duration_ms", JsonNumber::from_unsigned(1000u + i)},
                              {"load", JsonNumber::from_double(0.25 * static_cast<double>(i))}};
    event.exit_code = 0;
    event.previous_hash = previous;
    auto hash = vt::integrity::event_hash(event);
    if (!hash.ok()) {
      std::fprintf(stderr, "event hash failed: %s\n", hash.error().message.c_str());
      std::exit(1);
    }
    event.hash = previous = hash.value();
    receipt.events.push_back(std::move(event));
  }
  receipt.chain_head = previous;
  return receipt;
}

// Best of kRuns, in milliseconds. `phase` returns false on failure.
double best_ms(const std::function<bool()>& phase) {
  double best = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    if (!phase()) std::exit(1);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (run == 0 || took.count() < best) best = took.count();
  }
  return best;
}

void report(const char* name, double ms, size_t bytes) {
  std::printf("%-18s %9.2f ms  %8.1f MB/s\n", name, ms, static_cast<double>(bytes) / 1e6 / (ms / 1e3));
}

bool fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return false;
}

// Stores the generated receipt at `path`, sealed with a fresh key when
// asked, and that key at `key_path` unless it is empty.
int write_only(const std::string& path, bool sealed, const std::string& key_path, uint64_t events,
               size_t output_bytes) {
  Receipt receipt = build_receipt(events, output_bytes);
  if (sealed) {
    auto key = vt::integrity::generate_key_file();
    if (!key.ok()) {
      fail(key.error().message);
      return 1;
    }
    vt::Status signed_ok = vt::integrity::seal_receipt(receipt, key.value(), vt::os::system_clock());
    if (!signed_ok.ok()) {
      fail(signed_ok.error().message);
      return 1;
    }
    if (!key_path.empty()) {
      vt::Status stored = vt::integrity::write_key_file(key_path, key.value());
      if (!stored.ok()) {
        fail(stored.error().message);
        return 1;
      }
    }
  }
  vt::Status written = vt::format::write_receipt(path, receipt);
  if (!written.ok()) {
    fail(written.error().message);
    return 1;
  }
  return 0;
}

// A whole decimal number.
bool parse_count(std::string_view text, uint64_t* out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--write" && args.size() >= 2) {
    bool sealed = false, ok = true;
    std::string key_path;
    uint64_t events = kDefaultEvents, output_bytes = kDefaultOutputBytes;
    for (size_t i = 2; i < args.size() && ok; ++i) {
      if (args[i] == "--sealed") {
        sealed = true;
      } else if (args[i] == "--key" && i + 1 < args.size()) {
        key_path = std::string(args[++i]);
      } else if ((args[i] == "--events" || args[i] == "--output-bytes") && i + 1 < args.size()) {
        ok = parse_count(args[i + 1], args[i] == "--events" ? &events : &output_bytes);
        ++i;
      } else {
        ok = false;
      }
    }
    if (ok && (sealed || key_path.empty())) {
      return write_only(std::string(args[1]), sealed, key_path, events, output_bytes);
    }
  }
  if (!args.empty()) {
    std::fprintf(stderr,
                 "usage: bench_receipt [--write PATH [--sealed [--key KEY]] [--events N] [--output-bytes B]]\n");
    return 2;
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "bench-receipt-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    fail("could not create a temporary directory");
    return 1;
  }
  const std::filesystem::path dir = pattern;
  const std::string path = (dir / "bench.receipt.json").string();

  Receipt receipt = build_receipt(kDefaultEvents, kDefaultOutputBytes);
  vt::Status written = vt::format::write_receipt(path, receipt);
  if (!written.ok()) {
    fail(written.error().message);
    return 1;
  }
  const size_t stored_bytes = std::filesystem::file_size(path);
  std::printf("receipt: %zu events, %zu bytes stored\n", receipt.events.size(), stored_bytes);

  double load_ms = best_ms([&] {
    auto loaded = vt::format::load_receipt(path);
    if (!loaded.ok()) return fail(loaded.error().message);
    return loaded.value().events.size() == receipt.events.size() || fail("loaded receipt differs");
  });
  double chain_ms = best_ms([&] {
    vt::Status checked = vt::integrity::check_chain(receipt);
    return checked.ok() || fail(checked.error().message);
  });
  size_t pretty_bytes = 0;
  double pretty_ms = best_ms([&] {
    pretty_bytes = vt::format::encode_pretty(receipt).size();
    return true;
  });
  size_t bundle_bytes = 0;
  double bundle_ms = best_ms([&] {
    auto bundle = vt::format::encode_bundle(receipt);
    if (!bundle.ok()) return fail(bundle.error().message);
    bundle_bytes = bundle.value().size();
    return true;
  });

  report("load_receipt", load_ms, stored_bytes);
  report("check_chain", chain_ms, bundle_bytes);
  report("encode_pretty", pretty_ms, pretty_bytes);
  report("bundle compact", bundle_ms, bundle_bytes);
  std::filesystem::remove_all(dir);
  return 0;
}
