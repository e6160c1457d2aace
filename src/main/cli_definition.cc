/*
 * Declares the command-line interface as tables and turns a parsed line into a typed argument
 * struct. The table is built from one declaration per subcommand; parse reads the arguments
 * against it and yields either an exit or a Matches, which to_command maps to the struct of the
 * chosen subcommand. The two sides are joined by id strings alone, so an id in a table and its
 * lookup have to be spelt alike. Rules that span several options or need a look at the disk run
 * last, on the finished struct, and come back as ordinary usage errors.
 */
#include "cli_definition.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/receipt_file.h"
#include "format/terminal_text.h"
#include "format/utf8.h"
#include "integrity/base64.h"
#include "integrity/ed25519_point.h"
#include "os/file_read.h"

namespace vt::cli {
namespace {

// Shared by the retention that new accepts and the age that prune accepts, so each retention
// period that can be set can also be given as an age.
constexpr int64_t kMaxDays = 3650;

// These helpers name just the fields that differ from the OptionDecl defaults. Designated
// initializers have to follow the order in which the struct declares its fields.
OptionDecl required_path(std::string_view id, std::string_view value_name) {
  return {.id = id, .value_name = value_name, .kind = ValueKind::kPath, .presence = Presence::kRequired};
}
OptionDecl optional_path(std::string_view id, std::string_view value_name, std::string_view help = {}) {
  return {.id = id, .value_name = value_name, .kind = ValueKind::kPath, .help = help};
}
OptionDecl repeated_path(std::string_view id, std::string_view value_name) {
  return {.id = id, .value_name = value_name, .kind = ValueKind::kPath, .repetition = Repetition::kMany};
}
OptionDecl required_text(std::string_view id, std::string_view value_name) {
  return {.id = id, .value_name = value_name, .kind = ValueKind::kText, .presence = Presence::kRequired};
}
// Parsing fills in the default when the option is absent, so the conversion can read the value
// with required_value although the user need not give it.
OptionDecl defaulted_text(std::string_view id, std::string_view value_name, std::string_view default_value) {
  return {.id = id, .value_name = value_name, .kind = ValueKind::kText, .default_value = default_value};
}
OptionDecl repeated_text(std::string_view id, std::string_view value_name) {
  return {.id = id, .value_name = value_name, .kind = ValueKind::kText, .repetition = Repetition::kMany};
}
OptionDecl flag(std::string_view id, std::string_view help = {}) {
  return {.id = id, .kind = ValueKind::kFlag, .help = help};
}

// A key the verifier names must be one a proof can carry: the strict
// base64 of a valid 32-byte Ed25519 point.
std::string_view public_key_problem(std::string_view text) {
  // The order of the tests matters: the decoded value is read once decoding has succeeded, and the
  // point test sees exactly 32 bytes.
  auto key = integrity::base64_decode(text);
  if (!key.ok() || key.value().size() != 32 || !integrity::is_valid_ed25519_public_key(key.value())) {
    return "expected the base64 of a 32-byte Ed25519 public key";
  }
  return {};
}

// "N..M", "N..", "..M" or "N": whole numbers from 1, the first not past
// the last.
std::optional<EventRange> parse_event_range(std::string_view text) {
  // At most 18 digits are taken, leading zeros included. The largest is 999999999999999999, well
  // under the uint64_t limit, so the multiplication below cannot overflow. A sign, a space or a
  // dot fails the digit test, and "007" reads as 7.
  auto number = [](std::string_view digits) -> std::optional<uint64_t> {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Events count from 1, so "0" and "000" are refused as well.
    if (value == 0) return std::nullopt;
    return value;
  };
  EventRange range;
  // The split is at the first "..". Any further dots land in the right half and fail the digit
  // test: "1..2..3" leaves "2..3", which is not a number.
  const size_t dots = text.find("..");
  if (dots == std::string_view::npos) {
    range.first = number(text);
    if (!range.first) return std::nullopt;
    // A lone number is a range of one event: "5" becomes first 5, last 5.
    range.last = range.first;
    return range;
  }
  const std::string_view first = text.substr(0, dots);
  const std::string_view last = text.substr(dots + 2);
  // An empty side leaves its bound unset, meaning open: "4.." gives first 4 and no last. A side
  // with text must be a number, so the assignment inside the condition both stores the result and
  // tests it.
  if (!first.empty() && !(range.first = number(first))) return std::nullopt;
  if (!last.empty() && !(range.last = number(last))) return std::nullopt;
  // The bounds are compared when both are present. "3..3" passes as a single event; "5..3" is
  // refused.
  if (range.first && range.last && *range.first > *range.last) return std::nullopt;
  return range;
}

// Runs the same parser that to_show uses later, so a range accepted on the command line converts
// without a second kind of failure.
std::string_view event_range_problem(std::string_view text) {
  if (parse_event_range(text)) return {};
  return "expected N..M, N.., ..M or N, event numbers from 1";
}

CommandDecl demo_decl() {
  return {.name = "demo", .about = "Create and verify a realistic sample receipt in a new temporary directory"};
}

CommandDecl new_decl() {
  // The default of retention_days is text because defaults go through the same path as typed
  // values. to_new repeats 30 as its fallback; change both together.
  return {.name = "new",
          .about = "Start an open receipt and generate its separate Ed25519 key",
          .options = {
              required_path("out", "FILE"),
              required_text("actor", "ACTOR"),
              required_text("authorization", "AUTHORIZATION"),
              required_text("summary", "SUMMARY"),
              repeated_text("scope", "SCOPE"),
              {.id = "retention_days",
               .value_name = "RETENTION_DAYS",
               .kind = ValueKind::kInteger,
               .default_value = "30",
               .min = 1,
               .max = kMaxDays},
              repeated_text("redact_env", "ENV_NAME"),
              optional_path("key", "FILE", "Key destination; defaults to <receipt>.key"),
          }};
}

CommandDecl record_decl() {
  // The option exit_code has no default, so an absent code stays distinct from 0. Its bounds are
  // those of int32_t, which lets to_record narrow the parsed value without changing it.
  return {.name = "record",
          .about = "Append a structured event declared by an integration",
          .options = {
              required_path("receipt", "RECEIPT"),
              defaulted_text("kind", "KIND", "tool"),
              required_text("tool", "TOOL"),
              defaulted_text("input_json", "JSON", "null"),
              defaulted_text("output_json", "JSON", "null"),
              {.id = "exit_code",
               .value_name = "EXIT_CODE",
               .kind = ValueKind::kInteger,
               .min = std::numeric_limits<int32_t>::min(),
               .max = std::numeric_limits<int32_t>::max()},
              repeated_path("artifact", "FILE"),
              repeated_text("redact", "LITERAL"),
          }};
}

CommandDecl run_decl() {
  // Words after "--" belong to the command even when they look like options: "run --receipt r.json
  // -- ls -l" gives the tool "process" and the command words "ls" and "-l".
  return {.name = "run",
          .about = "Execute a command and append its captured result",
          .options = {
              required_path("receipt", "RECEIPT"),
              defaulted_text("tool", "TOOL", "process"),
              repeated_path("artifact", "FILE"),
              repeated_text("redact", "LITERAL"),
          },
          .positionals = {{.id = "command",
                           .value_name = "COMMAND",
                           .kind = ValueKind::kText,
                           .placement = PositionalPlacement::kTrailingAfterDashDash}}};
}

constexpr std::string_view kIntotoHelp = "Write the in-toto attestation (a DSSE envelope, one JSON line)";
constexpr std::string_view kSigstoreBundleHelp = "Write the attestation as a Sigstore bundle";
constexpr int64_t kMaxTimestampSeconds = 3600;

// Only these reach an authority: anything else (file:, ftp:) is refused
// before a receipt is touched.
std::string_view timestamp_url_problem(std::string_view text) {
  if (text.starts_with("http://") || text.starts_with("https://")) return {};
  return "expected an http:// or https:// URL";
}

// The options that timestamp the bundle's signature, for seal and attest.
std::vector<OptionDecl> timestamp_options() {
  // The timeout has a default and is therefore present in each parse of seal and attest. Whether a
  // timestamp was asked for can be told from timestamp_url alone.
  return {{.id = "timestamp_url",
           .value_name = "URL",
           .kind = ValueKind::kText,
           .help = "RFC 3161 timestamp authority to timestamp the bundle's signature (needs --sigstore-bundle)",
           .check = timestamp_url_problem},
          {.id = "timestamp_timeout",
           .value_name = "SECONDS",
           .kind = ValueKind::kInteger,
           .default_value = "30",
           .min = 1,
           .max = kMaxTimestampSeconds,
           .help = "Time limit for connecting to the authority and for its whole answer"}};
}

// Takes the list by value so that the caller's temporary can be extended and handed back, which
// keeps the timestamp options identical for both commands.
std::vector<OptionDecl> with_timestamp_options(std::vector<OptionDecl> options) {
  for (OptionDecl& option : timestamp_options()) options.push_back(std::move(option));
  return options;
}

CommandDecl seal_decl() {
  return {.name = "seal",
          .about = "Lock and sign a non-empty receipt; optionally emit readable HTML",
          .options = with_timestamp_options({
              required_path("receipt", "RECEIPT"),
              optional_path("key", "FILE"),
              optional_path("html", "FILE"),
              optional_path("intoto", "FILE", kIntotoHelp),
              optional_path("sigstore_bundle", "FILE", kSigstoreBundleHelp),
          })};
}

CommandDecl verify_decl() {
  // The positional may repeat and stand among the options, so several receipts can be verified in
  // one call.
  return {.name = "verify",
          .about = "Verify a signed JSON or HTML receipt offline",
          .options = {flag("json"),
                      {.id = "expect_key",
                       .value_name = "KEY",
                       .kind = ValueKind::kText,
                       .repetition = Repetition::kMany,
                       .help = "Trusted base64 Ed25519 public key; the receipt must be sealed with one of them",
                       .check = public_key_problem},
                      {.id = "tsa_cert",
                       .value_name = "FILE",
                       .kind = ValueKind::kPath,
                       .repetition = Repetition::kMany,
                       .help = "PEM root certificates of trusted timestamp authorities; a Sigstore bundle must then "
                               "carry a timestamp from one of them"}},
          .positionals = {{.id = "path",
                           .value_name = "RECEIPT_JSON_OR_HTML",
                           .kind = ValueKind::kPath,
                           .repetition = Repetition::kMany}}};
}

CommandDecl prune_decl() {
  // The age is required and has no default, so the user has to state it. The table sets no rule
  // between dry_run and confirm; both flags are passed on as given.
  return {.name = "prune",
          .about = "List or delete expired receipt JSON files under a directory",
          .options = {
              required_path("dir", "DIR"),
              {.id = "older_than",
               .value_name = "OLDER_THAN",
               .kind = ValueKind::kInteger,
               .presence = Presence::kRequired,
               .min = 1,
               .max = kMaxDays},
              flag("dry_run", "List matching receipts without deleting them"),
              flag("confirm", "Required to delete matching receipts and their per-receipt keys"),
          }};
}

CommandDecl keygen_decl() {
  return {.name = "keygen",
          .about = "Generate an Ed25519 key file to seal receipts with",
          .options = {required_path("out", "FILE")}};
}

CommandDecl render_decl() {
  return {.name = "render",
          .about = "Write the readable HTML page of a sealed receipt",
          .options = {required_path("receipt", "RECEIPT"), required_path("html", "FILE")}};
}

CommandDecl show_decl() {
  return {.name = "show",
          .about = "Print a receipt for a person to read, under its verification verdict",
          .options = {{.id = "events",
                       .value_name = "RANGE",
                       .kind = ValueKind::kText,
                       .help = "Show only these events: N..M, N.., ..M or N (the header is always shown)",
                       .check = event_range_problem}},
          .positionals = {{.id = "path", .value_name = "RECEIPT", .kind = ValueKind::kPath}}};
}

CommandDecl attest_decl() {
  // Attest exists to write an attestation, so at least one of its two outputs is demanded. For
  // seal the same outputs are extras, and its table has no such rule.
  return {.name = "attest",
          .about = "Export a sealed receipt as an in-toto attestation signed with its key",
          .options = with_timestamp_options({
              required_path("receipt", "RECEIPT"),
              optional_path("key", "FILE"),
              optional_path("intoto", "FILE", kIntotoHelp),
              optional_path("sigstore_bundle", "FILE", kSigstoreBundleHelp),
          }),
          .one_of_required = {"intoto", "sigstore_bundle"}};
}

// Meant for ids that are required or have a default, where a successful parse guarantees a value.
// The empty fallback just unwraps the optional; use m.value directly where absence has a meaning.
std::string required_value(const Matches& m, std::string_view id) { return m.value(id).value_or(""); }

NewArgs to_new(const Matches& m) {
  NewArgs args;
  args.out = required_value(m, "out");
  args.actor = required_value(m, "actor");
  args.authorization = required_value(m, "authorization");
  args.summary = required_value(m, "summary");
  args.scope = m.values("scope");
  // The table limits the value to 1 through kMaxDays, so the cast to an unsigned 32-bit type loses
  // nothing.
  args.retention_days = static_cast<uint32_t>(m.integer("retention_days").value_or(30));
  args.redact_env = m.values("redact_env");
  // Stays optional, so that the code using it can tell a named key from the default destination.
  args.key = m.value("key");
  return args;
}

RecordArgs to_record(const Matches& m) {
  RecordArgs args;
  args.receipt = required_value(m, "receipt");
  args.kind = required_value(m, "kind");
  args.tool = required_value(m, "tool");
  args.input_json = required_value(m, "input_json");
  args.output_json = required_value(m, "output_json");
  if (auto code = m.integer("exit_code")) args.exit_code = static_cast<int32_t>(*code);
  args.artifact = m.values("artifact");
  args.redact = m.values("redact");
  return args;
}

RunArgs to_run(const Matches& m) {
  RunArgs args;
  args.receipt = required_value(m, "receipt");
  args.tool = required_value(m, "tool");
  args.artifact = m.values("artifact");
  args.redact = m.values("redact");
  // The words keep their command-line order, so arguments stay behind the program they belong to.
  args.command = m.values("command");
  return args;
}

// The fields are filled by position. The first three have the same type, so swapping two of them
// here or in the struct would still compile and send a value to the wrong place.
AttestationOutputs to_attestation_outputs(const Matches& m) {
  return {m.value("intoto"), m.value("sigstore_bundle"), m.value("timestamp_url"),
          m.integer("timestamp_timeout").value_or(30)};
}

SealArgs to_seal(const Matches& m) {
  return {required_value(m, "receipt"), m.value("key"), m.value("html"), to_attestation_outputs(m)};
}

AttestArgs to_attest(const Matches& m) {
  return {required_value(m, "receipt"), m.value("key"), to_attestation_outputs(m)};
}

VerifyArgs to_verify(const Matches& m) {
  std::vector<std::string> paths = m.values("path");
  // Copied before paths is moved from below. "verify a.json b.json" gives first "a.json", while
  // the list still holds both.
  std::string first = paths.empty() ? "" : paths.front();
  return {std::move(first), std::move(paths), m.flag("json"), m.values("expect_key"), m.values("tsa_cert")};
}

KeygenArgs to_keygen(const Matches& m) { return {required_value(m, "out")}; }

ShowArgs to_show(const Matches& m) {
  ShowArgs args{required_value(m, "path"), {}};
  // The option's check has already accepted this text, so the fallback to an empty range is not
  // expected to be used. Without the option, events keeps its empty initial value.
  if (auto range = m.value("events")) args.events = parse_event_range(*range).value_or(EventRange{});
  return args;
}

RenderArgs to_render(const Matches& m) { return {required_value(m, "receipt"), required_value(m, "html")}; }

PruneArgs to_prune(const Matches& m) {
  // The option is required with a minimum of 1, so a successful parse does not reach the fallback
  // of 0.
  return {required_value(m, "dir"), m.integer("older_than").value_or(0), m.flag("dry_run"), m.flag("confirm")};
}

}  // namespace

const CommandDecl& vouchtrail_decl() {
  // Built once, on the first call, and kept until the program ends, so the reference stays valid.
  // The texts are string literals, which the string_view fields can point to without owning them.
  static const CommandDecl decl{
      .name = "vouchtrail",
      .about = "Create portable, signed evidence for automated actions",
      .long_about = "Create hash-chained JSON/HTML receipts that record declared authorization, scope, commands, "
                    "inputs, outputs, and artifact hashes. Verification is offline. Signatures prove bundle "
                    "integrity, not identity, intent, or correctness.",
      .version = "0.1.0",
      .subcommands = {demo_decl(), new_decl(), record_decl(), run_decl(), seal_decl(), verify_decl(), prune_decl(),
                      keygen_decl(), render_decl(), show_decl(), attest_decl()},
  };
  return decl;
}

// Each name must match one in the table above. A new subcommand needs both a declaration there and
// a branch here.
Command to_command(const Matches& m) {
  const std::string& name = m.subcommand();
  if (name == "new") return to_new(m);
  if (name == "record") return to_record(m);
  if (name == "run") return to_run(m);
  if (name == "seal") return to_seal(m);
  if (name == "verify") return to_verify(m);
  if (name == "prune") return to_prune(m);
  if (name == "keygen") return to_keygen(m);
  if (name == "render") return to_render(m);
  if (name == "show") return to_show(m);
  if (name == "attest") return to_attest(m);
  // Reached for "demo", which takes no options; a declared name without a branch would also end up
  // here.
  return DemoArgs{};
}

namespace {

// An output written over the key that signs it would leave the key lost and
// nothing able to seal again; the same path, or the same file by another
// path, is refused before anything is written.
std::optional<std::string> output_onto_key(const std::string& output, const std::string& key) {
  // Identical text settles the matter without asking the file system; same_file catches other
  // spellings of the path.
  if (output != key && !os::same_file(output, key)) return std::nullopt;
  // A path may hold any bytes, so it is made presentable before it becomes part of a message for
  // the terminal.
  return format::terminal_safe(format::shown_path(output)) + " is the signing key; refusing to overwrite it";
}

// The first output that is the key, in the order the files are written.
std::optional<std::string> outputs_onto_key(const std::vector<const std::optional<std::string>*>& outputs,
                                            const std::string& key) {
  for (const std::optional<std::string>* output : outputs) {
    // Tests the optional, not the pointer: an output that was not requested cannot collide with
    // the key.
    if (!*output) continue;
    if (auto problem = output_onto_key(**output, key)) return problem;
  }
  return std::nullopt;
}

// A timestamp is of the bundle's signature: without a bundle there is
// nothing to put it in.
std::optional<std::string> problem_with_timestamp(const Command& command) {
  // A command holds one alternative, so at most one of the lookups below succeeds. For the others
  // the pointer stays null and there is nothing to object to.
  const AttestationOutputs* outputs = nullptr;
  if (const auto* seal = std::get_if<SealArgs>(&command)) outputs = &seal->attestation;
  if (const auto* attest = std::get_if<AttestArgs>(&command)) outputs = &attest->attestation;
  // For example, seal with --timestamp-url and --intoto but no --sigstore-bundle is refused.
  if (outputs != nullptr && outputs->timestamp_url && !outputs->sigstore_bundle) {
    return "--timestamp-url can only be used with --sigstore-bundle";
  }
  return std::nullopt;
}

std::optional<std::string> problem_with_files(const Command& command) {
  if (const auto* seal = std::get_if<SealArgs>(&command)) {
    // Without --key the key is looked for at the receipt's default path, so that path needs the
    // same protection as one the user names.
    const std::string key = seal->key ? *seal->key : format::default_key_path(seal->receipt);
    // The list holds pointers into the command, which outlives the call. If --html and --intoto
    // both name the key, the message is about --html.
    return outputs_onto_key({&seal->html, &seal->attestation.intoto, &seal->attestation.sigstore_bundle}, key);
  }
  if (const auto* attest = std::get_if<AttestArgs>(&command)) {
    const std::string key = attest->key ? *attest->key : format::default_key_path(attest->receipt);
    return outputs_onto_key({&attest->attestation.intoto, &attest->attestation.sigstore_bundle}, key);
  }
  return std::nullopt;
}

}  // namespace

// Yields either a command whose options have passed these checks or an exit ready to be shown;
// this function prints nothing.
std::variant<Command, ParseExit> parse_command_line(const std::vector<std::string>& argv) {
  ParseResult result = parse(vouchtrail_decl(), argv);
  if (auto* exit = std::get_if<ParseExit>(&result)) return std::move(*exit);
  // Refers into result, so result has to stay unchanged while matches is in use, down to the usage
  // errors below.
  const Matches& matches = std::get<Matches>(result);
  Command command = to_command(matches);
  // Needs the arguments alone and so goes ahead of the check that may look at files. With both
  // problems present, the timestamp one is reported.
  if (auto problem = problem_with_timestamp(command)) {
    return usage_error(vouchtrail_decl(), argv, matches.subcommand(), *problem);
  }
  if (auto problem = problem_with_files(command)) {
    return usage_error(vouchtrail_decl(), argv, matches.subcommand(), *problem);
  }
  return command;
}

}  // namespace vt::cli
