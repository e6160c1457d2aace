/*
 * Turns the argument vector into either matched values or an exit with a code, a stream and a
 * text, guided by the declarations of commands, options and positionals. parse() drops the program
 * name and gives the rest to a CommandParser; at a command with subcommands, the first plain word
 * starts another CommandParser on the words after it, with matches of its own. Words are read from
 * left to right and the first error ends the parsing. When the words run out, finish() looks for
 * what is missing and only then fills in defaults.
 */
#include "cli.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "cli_help.h"
#include "format/terminal_text.h"
#include "format/utf8.h"

namespace vt::cli {

// The last value stored wins; an id with no value gives nullopt, which differs from a value given
// as empty text.
std::optional<std::string> Matches::value(std::string_view id) const {
  auto it = values_.find(id);
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Matches::values(std::string_view id) const {
  auto it = values_.find(id);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

// Integers are stored apart from texts, so value() finds nothing for an integer option and this
// finds nothing for a text one.
std::optional<int64_t> Matches::integer(std::string_view id) const {
  auto it = integers_.find(id);
  if (it == integers_.end()) return std::nullopt;
  return it->second;
}

bool Matches::flag(std::string_view id) const { return flags_.find(id) != flags_.end(); }

void Matches::add_value(std::string_view id, std::string value) {
  values_[std::string(id)].push_back(std::move(value));
}

// A second call replaces the first number, whereas add_value keeps each value.
void Matches::set_integer(std::string_view id, int64_t value) { integers_[std::string(id)] = value; }

void Matches::set_flag(std::string_view id) { flags_.emplace(id); }

// Looks in all three stores, so one test serves options of each kind. An empty text that was given
// counts as present.
bool Matches::has(std::string_view id) const {
  return values_.find(id) != values_.end() || integers_.find(id) != integers_.end() || flag(id);
}

namespace {

using Args = std::span<const std::string>;

// An argument quoted in an error is shown, never obeyed by the terminal.
std::string quoted(std::string_view raw) { return "'" + vt::format::terminal_safe(raw) + "'"; }

// Words that the parser reads as options. A lone "-" is an ordinary value
// (conventionally standard input or output), so it never counts.
bool looks_like_option(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// The number is usable only when is_number is set and overflow is not. The two are kept apart so
// that store_value can tell a malformed value from one out of range.
struct Decimal {
  bool is_number = false;
  bool overflow = false;
  int64_t value = 0;
};

// An optional sign, then one or more ASCII digits, nothing else.
Decimal parse_decimal(std::string_view text) {
  Decimal result;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Empty text and a lone sign end here, as no number.
  if (text.empty()) return result;
  // Accumulated as a negative number, whose range is the wider one.
  int64_t acc = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return result;
    int digit = c - '0';
    // Tests whether acc * 10 - digit would fall below kMin without computing it. With acc at
    // -922337203685477580, the digit 8 passes, since (kMin + 8) / 10 is that same number, and
    // gives exactly kMin; the digit 9 makes the bound -922337203685477579, so it overflows.
    if (acc < (kMin + digit) / 10) result.overflow = true;
    // After an overflow the loop goes on only to check that the remaining bytes are digits.
    if (!result.overflow) acc = acc * 10 - digit;
  }
  result.is_number = true;
  // 9223372036854775808 passes the test in the loop but has no positive int64_t, and negating kMin
  // would itself overflow. With a minus sign the same digits are valid.
  if (!negative && acc == kMin) result.overflow = true;
  if (!result.overflow) result.value = negative ? acc : -acc;
  return result;
}

// Reads the words of one command. An object serves for one parse, which moves matches_ out, and
// the declaration must outlive it because only a reference is kept. path_ holds the program name
// and the commands so far, for usage lines and help.
class CommandParser {
 public:
  CommandParser(const CommandDecl& decl, std::string path) : decl_(decl), path_(std::move(path)) {}

  ParseResult parse(Args args);

 private:
  ParseExit error(const std::string& what, const std::string& tip = "") const;
  ParseExit help(HelpLength length) const {
    return {0, OutputStream::kStdout, render_help(decl_, path_, length)};
  }
  const OptionDecl* find_option(std::string_view spelling) const;
  bool is_known_word(std::string_view word) const;
  std::optional<ParseExit> read_option(Args args, size_t& i);
  std::optional<ParseExit> store_value(const OptionDecl& option, const std::string& value);
  std::optional<ParseExit> read_word(const std::string& word, bool after_dash_dash);
  std::optional<ParseExit> finish();
  ParseResult descend(Args args);
  ParseResult run_help(Args args);

  const CommandDecl& decl_;
  std::string path_;
  Matches matches_;
  // Index of the positional that takes the next plain word.
  size_t positionals_filled_ = 0;
};

// Shared by the parser and usage_error, so both give the same layout and exit code 2. The texts
// are inserted as they are: words from the user must be quoted beforehand.
ParseExit usage_error_text(const CommandDecl& decl, const std::string& path, const std::string& what,
                           const std::string& tip = "") {
  std::string text = "error: " + what + "\n";
  if (!tip.empty()) text += "tip: " + tip + "\n";
  text += "\n" + usage_line(decl, path) + "\n\nRun '" + path + " --help' for more information.\n";
  return {2, OutputStream::kStderr, std::move(text)};
}

ParseExit CommandParser::error(const std::string& what, const std::string& tip) const {
  return usage_error_text(decl_, path_, what, tip);
}

const OptionDecl* CommandParser::find_option(std::string_view spelling) const {
  for (const auto& option : decl_.options) {
    if (option_spelling(option) == spelling) return &option;
  }
  return nullptr;
}

// Whether `word` would be read as one of this command's own options.
bool CommandParser::is_known_word(std::string_view word) const {
  // Drops an attached value, so "--name=x" is looked up as "--name"; without "=" the whole word
  // stays. The answer only chooses between error messages.
  std::string_view name = word.substr(0, word.find('='));
  if (name == "--" || name == "-h" || name == "--help") return true;
  if (!decl_.version.empty() && (name == "-V" || name == "--version")) return true;
  return find_option(name) != nullptr;
}

ParseResult CommandParser::parse(Args args) {
  bool after_dash_dash = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!after_dash_dash && arg == "--") {
      // Only the first "--" is a separator; a later one is an ordinary word.
      after_dash_dash = true;
      const PositionalDecl* last = decl_.positionals.empty() ? nullptr : &decl_.positionals.back();
      if (last != nullptr && last->placement == PositionalPlacement::kTrailingAfterDashDash) {
        // Everything after "--" is the trailing argument, verbatim.
        for (size_t k = i + 1; k < args.size(); ++k) {
          if (last->kind == ValueKind::kText && !vt::format::is_valid_utf8(args[k])) {
            return error("invalid value " + quoted(args[k]) + " for " + quoted(positional_display(*last)) +
                         ": not valid UTF-8");
          }
          matches_.add_value(last->id, args[k]);
        }
        // finish() still runs, so "--" with nothing after it leaves a required trailing argument
        // reported as missing.
        break;
      }
      continue;
    }
    if (!after_dash_dash && looks_like_option(arg)) {
      // Help and version return at once, so they win over missing arguments and over errors in
      // later words.
      if (arg == "-h") return help(HelpLength::kShort);
      if (arg == "--help") return help(HelpLength::kLong);
      if (!decl_.version.empty() && (arg == "-V" || arg == "--version")) {
        return ParseExit{0, OutputStream::kStdout, std::string(decl_.name) + " " + std::string(decl_.version) + "\n"};
      }
      if (auto exit = read_option(args, i)) return *exit;
      continue;
    }
    // The words from here on, options included, belong to the subcommand, and this level's
    // finish() is not run.
    if (!decl_.subcommands.empty()) return descend(args.subspan(i));
    if (auto exit = read_word(arg, after_dash_dash)) return *exit;
  }
  if (auto exit = finish()) return *exit;
  return std::move(matches_);
}

// Reads the option at args[i] and its value, advancing i past a value given
// as the next word.
std::optional<ParseExit> CommandParser::read_option(Args args, size_t& i) {
  const std::string& arg = args[i];
  size_t eq = arg.find('=');
  // The split is at the first "=": "--name=a=b" carries the value "a=b", and "--name=" an empty
  // one.
  bool attached = arg.starts_with("--") && eq != std::string::npos;
  std::string_view spelling = attached ? std::string_view(arg).substr(0, eq) : std::string_view(arg);
  const OptionDecl* option = arg.starts_with("--") ? find_option(spelling) : nullptr;
  if (option == nullptr) {
    // Reached by words such as "--help=x", which parse() lets through because it compares the
    // whole word.
    if (attached && spelling != "--" && is_known_word(spelling)) return error("option " + quoted(spelling) + " takes no value");
    return error("unknown option " + quoted(arg));
  }
  if (option->kind == ValueKind::kFlag) {
    if (attached) return error("option " + quoted(spelling) + " takes no value");
    if (matches_.flag(option->id)) return error("option " + quoted(spelling) + " was given more than once");
    matches_.set_flag(option->id);
    return std::nullopt;
  }
  // An attached value may begin with a hyphen; given as a separate word it would be refused below.
  if (attached) return store_value(*option, arg.substr(eq + 1));
  if (i + 1 >= args.size()) return error("option " + quoted(option_display(*option)) + " needs a value");
  const std::string& next = args[i + 1];
  if (looks_like_option(next)) {
    // A hyphen-led word is never a value; say why when it was probably meant as one.
    if (is_known_word(next)) return error("option " + quoted(option_display(*option)) + " needs a value");
    return error("unknown option " + quoted(next), "to pass " + quoted(next) + " as the value of " +
                                                       quoted(spelling) + ", write " +
                                                       quoted(std::string(spelling) + "=" + next));
  }
  // Moves on only once the next word is accepted as the value, so that parse() does not read it
  // again.
  ++i;
  return store_value(*option, next);
}

std::optional<ParseExit> CommandParser::store_value(const OptionDecl& option, const std::string& value) {
  std::string shown = quoted(option_display(option));
  // Comes before the value is examined, so a repeated option is reported as repeated even when its
  // second value is invalid.
  if (option.repetition == Repetition::kOnce && matches_.has(option.id)) {
    return error("option " + shown + " was given more than once");
  }
  switch (option.kind) {
    case ValueKind::kInteger: {
      Decimal number = parse_decimal(value);
      if (!number.is_number) {
        return error("invalid value " + quoted(value) + " for " + shown + ": expected a decimal integer");
      }
      // overflow needs its own test: value is then still 0, which may lie within the range.
      if (number.overflow || number.value < option.min || number.value > option.max) {
        return error("invalid value " + quoted(value) + " for " + shown + ": must be between " +
                     std::to_string(option.min) + " and " + std::to_string(option.max));
      }
      matches_.set_integer(option.id, number.value);
      return std::nullopt;
    }
    case ValueKind::kText:
      if (!vt::format::is_valid_utf8(value)) {
        return error("invalid value " + quoted(value) + " for " + shown + ": not valid UTF-8");
      }
      // The check sees only valid UTF-8, and an empty reason means that it accepts the value.
      if (option.check) {
        if (std::string_view reason = option.check(value); !reason.empty()) {
          return error("invalid value " + quoted(value) + " for " + shown + ": " + std::string(reason));
        }
      }
      break;
    // Paths are kept as raw bytes, with no UTF-8 test. Flags do not come here, since read_option
    // handles them itself.
    case ValueKind::kPath:
    case ValueKind::kFlag:
      break;
  }
  matches_.add_value(option.id, value);
  return std::nullopt;
}

std::optional<ParseExit> CommandParser::read_word(const std::string& word, bool after_dash_dash) {
  for (size_t k = positionals_filled_; k < decl_.positionals.size(); ++k) {
    const PositionalDecl& positional = decl_.positionals[k];
    if (positional.placement != PositionalPlacement::kSingle) break;
    if (positional.kind == ValueKind::kText && !vt::format::is_valid_utf8(word)) {
      return error("invalid value " + quoted(word) + " for " + quoted(positional_display(positional)) +
                   ": not valid UTF-8");
    }
    matches_.add_value(positional.id, word);
    // A repeatable positional keeps the index, so later words go to it as well; a single
    // positional declared after it would get none.
    positionals_filled_ = positional.repetition == Repetition::kMany ? k : k + 1;
    return std::nullopt;
  }
  bool wants_dash_dash = !decl_.positionals.empty() &&
                         decl_.positionals.back().placement == PositionalPlacement::kTrailingAfterDashDash;
  if (wants_dash_dash && !after_dash_dash) {
    return error("unexpected argument " + quoted(word),
                 quoted(positional_display(decl_.positionals.back())) + " goes after '--'");
  }
  return error("unexpected argument " + quoted(word));
}

std::optional<ParseExit> CommandParser::finish() {
  // parse() descends at the first plain word, so coming here with subcommands means that none was
  // named.
  if (!decl_.subcommands.empty()) return error("a command is required");
  std::vector<std::string> missing;
  for (const auto& option : decl_.options) {
    if (option.presence == Presence::kRequired && !matches_.has(option.id)) missing.push_back(option_display(option));
  }
  for (const auto& positional : decl_.positionals) {
    if (positional.presence == Presence::kRequired && !matches_.has(positional.id)) {
      std::string shown = positional_display(positional);
      if (positional.placement == PositionalPlacement::kTrailingAfterDashDash) shown = "-- " + shown;
      missing.push_back(shown);
    }
  }
  // One member of the group is enough, and a group with none counts as a single missing item.
  if (!decl_.one_of_required.empty() &&
      std::none_of(decl_.one_of_required.begin(), decl_.one_of_required.end(),
                   [&](std::string_view id) { return matches_.has(id); })) {
    missing.push_back(one_of_display(decl_));
  }
  if (!missing.empty()) {
    std::string list;
    for (const auto& item : missing) list += (list.empty() ? "'" : ", '") + item + "'";
    return error(std::string(missing.size() == 1 ? "missing required argument " : "missing required arguments ") +
                 list);
  }
  // Defaults come after the checks because has() cannot tell them from given values: set earlier,
  // they would satisfy a requirement and make the user's own value look like a repeat.
  for (const auto& option : decl_.options) {
    if (!option.default_value || matches_.has(option.id)) continue;
    if (option.kind == ValueKind::kInteger) {
      // Neither overflow nor the range is tested here, so a declared default must be a decimal
      // integer within min and max.
      matches_.set_integer(option.id, parse_decimal(*option.default_value).value);
    } else {
      matches_.add_value(option.id, std::string(*option.default_value));
    }
  }
  return std::nullopt;
}

// args[0] names the subcommand; the rest belongs to it.
ParseResult CommandParser::descend(Args args) {
  const std::string& name = args[0];
  // Taken before the declared subcommands are searched, so this name is reserved.
  if (name == "help") return run_help(args.subspan(1));
  for (const auto& sub : decl_.subcommands) {
    if (sub.name != name) continue;
    ParseResult result = CommandParser(sub, path_ + " " + name).parse(args.subspan(1));
    // Only a successful parse has matches to label; an exit is passed up unchanged.
    if (auto* matches = std::get_if<Matches>(&result)) matches->set_subcommand(name);
    return result;
  }
  return error("unknown command " + quoted(name));
}

ParseResult CommandParser::run_help(Args args) {
  // The words after "help" go through an ordinary parser with a declaration of their own, so
  // errors and "help --help" work as for other commands.
  const CommandDecl& help_decl = help_command_decl();
  std::string help_path = path_ + " help";
  ParseResult result = CommandParser(help_decl, help_path).parse(args);
  auto* matches = std::get_if<Matches>(&result);
  if (matches == nullptr) return result;
  std::optional<std::string> topic = matches->value("command");
  if (!topic) return help(HelpLength::kLong);
  if (*topic == "help") return ParseExit{0, OutputStream::kStdout, render_help(help_decl, help_path, HelpLength::kLong)};
  for (const auto& sub : decl_.subcommands) {
    if (sub.name == *topic) {
      return ParseExit{0, OutputStream::kStdout, render_help(sub, path_ + " " + *topic, HelpLength::kLong)};
    }
  }
  return error("unknown command " + quoted(*topic));
}

std::string program_name(const std::vector<std::string>& argv, const CommandDecl& root) {
  // "/usr/bin/tool" gives "tool"; an empty name or a path that ends in a slash falls back to the
  // declared name.
  if (argv.empty() || argv[0].empty()) return std::string(root.name);
  std::string_view path = argv[0];
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return vt::format::terminal_safe(path.empty() ? root.name : path);
}

}  // namespace

ParseExit usage_error(const CommandDecl& root, const std::vector<std::string>& argv, std::string_view subcommand,
                      const std::string& what) {
  std::string path = program_name(argv, root);
  // Only direct subcommands of the root are searched; another name gets the root's usage line.
  for (const auto& sub : root.subcommands) {
    if (sub.name == subcommand) return usage_error_text(sub, path + " " + std::string(subcommand), what);
  }
  return usage_error_text(root, path, what);
}

ParseResult parse(const CommandDecl& root, const std::vector<std::string>& argv) {
  std::string program = program_name(argv, root);
  // With no arguments the short help is an error, on stderr with code 2, while "-h" prints it to
  // stdout with code 0.
  if (argv.size() <= 1) return ParseExit{2, OutputStream::kStderr, render_help(root, program, HelpLength::kShort)};
  return CommandParser(root, program).parse(Args(argv).subspan(1));
}

}  // namespace vt::cli
