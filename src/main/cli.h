#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A small declarative command-line parser. One CommandDecl table per command
// drives parsing, the help page and the usage line of error messages, so the
// three can never disagree. It never prints: the caller decides where a
// ParseExit goes.
namespace vt::cli {

enum class ValueKind {
  kFlag,     // no value; present or absent
  kPath,     // any bytes, taken as given
  kText,     // must be valid UTF-8
  kInteger,  // optional sign then decimal digits, checked against [min, max]
};

enum class Presence { kOptional, kRequired };
enum class Repetition { kOnce, kMany };

struct OptionDecl {
  // Identifier under which values are stored; the option is spelt "--" +
  // id with "_" turned into "-".
  std::string_view id{};
  std::string_view value_name{};  // empty for flags
  ValueKind kind = ValueKind::kFlag;
  Presence presence = Presence::kOptional;
  Repetition repetition = Repetition::kOnce;
  // Applied after parsing when the option was absent; also shown in help.
  std::optional<std::string_view> default_value{};
  int64_t min = 0;  // inclusive bounds, kInteger only
  int64_t max = 0;
  std::string_view help{};
  // For values with a form of their own: returns why `value` is not one
  // (shown after the option in the usage error), or an empty text.
  std::string_view (*check)(std::string_view value) = nullptr;
};

enum class PositionalPlacement {
  kSingle,                // one word anywhere among the options
  kTrailingAfterDashDash  // every word after "--", at least one
};

struct PositionalDecl {
  std::string_view id{};
  std::string_view value_name{};
  ValueKind kind = ValueKind::kPath;  // kPath or kText
  Presence presence = Presence::kRequired;
  PositionalPlacement placement = PositionalPlacement::kSingle;
  // kMany (kSingle placement only, and last): one or more words, each
  // taken where it stands among the options.
  Repetition repetition = Repetition::kOnce;
};

struct CommandDecl {
  std::string_view name{};
  std::string_view about{};
  // Shown by "--help" (and "help") instead of `about` when not empty.
  std::string_view long_about{};
  // Non-empty adds -V/--version, printing name + " " + version.
  std::string_view version{};
  std::vector<OptionDecl> options{};
  std::vector<PositionalDecl> positionals{};
  // Ids of optional options of which at least one must be given: either,
  // or several of them.
  std::vector<std::string_view> one_of_required{};
  // A command with subcommands also offers "help [COMMAND]" and requires one.
  std::vector<CommandDecl> subcommands{};
};

// The values of one successful parse, defaults applied, keyed by id.
class Matches {
 public:
  // The chosen subcommand's name; empty for a command without subcommands.
  const std::string& subcommand() const { return subcommand_; }
  // The last (for non-repeatable options: the only) value, if any.
  std::optional<std::string> value(std::string_view id) const;
  // Every value in command-line order; empty when none.
  std::vector<std::string> values(std::string_view id) const;
  std::optional<int64_t> integer(std::string_view id) const;
  bool flag(std::string_view id) const;

  // Filled in by the parser.
  void set_subcommand(std::string name) { subcommand_ = std::move(name); }
  void add_value(std::string_view id, std::string value);
  void set_integer(std::string_view id, int64_t value);
  void set_flag(std::string_view id);
  bool has(std::string_view id) const;

 private:
  std::string subcommand_;
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
  std::map<std::string, int64_t, std::less<>> integers_;
  std::set<std::string, std::less<>> flags_;
};

enum class OutputStream { kStdout, kStderr };

// Parsing ended without a command to run: help, version or a usage error.
// `text` is complete and ends with "\n".
struct ParseExit {
  int status = 0;
  OutputStream stream = OutputStream::kStdout;
  std::string text;
};

using ParseResult = std::variant<Matches, ParseExit>;

// Parses `argv` (argv[0] is the program's path; its last component names the
// program in usage lines) against `root`. No arguments at all yields the
// root's help on standard error with status 2; help and version status 0 on
// standard output; usage errors status 2 on standard error.
ParseResult parse(const CommandDecl& root, const std::vector<std::string>& argv);

// The usage error that parse gives, for a problem found only after parsing
// (one that needs a look at the files named): "error: " + `what`, then the
// usage line of `subcommand`; status 2 on standard error.
ParseExit usage_error(const CommandDecl& root, const std::vector<std::string>& argv, std::string_view subcommand,
                      const std::string& what);

}  // namespace vt::cli
