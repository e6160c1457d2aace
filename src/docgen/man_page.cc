/*
 * Fills a manual page template from the command-line declarations and fails if the two disagree.
 * render_man_page feeds the template line by line to one PageFiller, which copies text lines and
 * replaces directive lines with roff made from the tables. The filler remembers what it has
 * described, so check_complete must run after the last line. Together they catch both directions:
 * a directive naming something the tables lack, and a table entry the page leaves out.
 */
#include "man_page.h"

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_help.h"
#include "roff.h"

namespace vt::docgen {
namespace {

constexpr std::string_view kVersionMarker = "@VERSION@";

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The search resumes behind the inserted text, so a version that itself held the marker could not
// loop forever. With version "1.2", "v@VERSION@" becomes "v1.2" and the search goes on at index 4.
std::string replace_version(std::string line, std::string_view version) {
  for (size_t at = line.find(kVersionMarker); at != std::string::npos;
       at = line.find(kVersionMarker, at + version.size())) {
    line.replace(at, kVersionMarker.size(), version);
  }
  return line;
}

// Keys of what the page has described, to find what it has not.
std::string option_key(std::string_view command, std::string_view spelling) {
  return std::string(command) + " " + std::string(spelling);
}

// Keeps a reference to root, which must outlive the filler.
class PageFiller {
 public:
  explicit PageFiller(const cli::CommandDecl& root) : root_(root) {}

  Status fill_line(std::string_view line, size_t number, std::string& out) {
    // A directive must fill the whole line: a space or carriage return after the closing "@" makes
    // it plain text. The size test comes first because front and back need a character and a lone
    // "@" would make the length below wrap around.
    if (line.size() < 2 || line.front() != '@' || line.back() != '@' || line == kVersionMarker) {
      out += replace_version(std::string(line), root_.version) + "\n";
      return {};
    }
    // "@OPTION run --out@" gives the words "OPTION", "run" and "--out".
    std::vector<std::string> words = split_words(line.substr(1, line.size() - 2));
    auto fail = [number](const std::string& what) { return Error{ErrorKind::kInvalidInput, "line " + std::to_string(number) + ": " + what}; };
    if (words.empty()) return fail("empty directive");
    const std::string& directive = words[0];
    // The count includes the directive's own name, hence the minus one in the message below. An
    // unknown directive also gets 2, which is why the next test looks only at that case.
    size_t wanted = directive == "OPTION" || directive == "POSITIONAL" ? 3 : 2;
    if (directive != "SYNOPSIS" && directive != "ABOUT" && wanted == 2) return fail("unknown directive @" + directive + "@");
    if (words.size() != wanted) return fail("@" + directive + "@ takes " + std::to_string(wanted - 1) + " word(s)");
    const cli::CommandDecl* command = find_command(words[1]);
    if (command == nullptr) return fail("unknown command `" + words[1] + "`");

    if (directive == "SYNOPSIS") {
      out += roff_synopsis(root_.name, *command);
      synopses_.insert(words[1]);
    } else if (directive == "ABOUT") {
      out += roff_escape(command->about) + ".\n";
    } else if (directive == "OPTION") {
      const cli::OptionDecl* option = find_option(*command, words[2]);
      if (option == nullptr) return fail("`" + words[1] + "` has no option `" + words[2] + "`");
      // The insert fails when the key is already there, so one set lookup both records the option
      // and detects a repeat.
      if (!described_.insert(option_key(words[1], words[2])).second) return fail("`" + words[2] + "` described twice");
      out += ".TP\n" + roff_option_term(*option) + "\n";
      if (std::string facts = roff_option_facts(*option); !facts.empty()) out += facts + "\n";
    } else {
      // Only POSITIONAL is left here, as unknown directives were rejected above.
      const cli::PositionalDecl* positional = find_positional(*command, words[2]);
      if (positional == nullptr) return fail("`" + words[1] + "` has no argument `" + words[2] + "`");
      if (!described_.insert(option_key(words[1], words[2])).second) return fail("`" + words[2] + "` described twice");
      out += ".TP\n" + roff_positional_term(*positional) + "\n";
    }
    return {};
  }

  // Reports the first gap in table order. A missing @ABOUT@ is not an error, because nothing
  // records it.
  Status check_complete() const {
    for (const auto& command : root_.subcommands) {
      std::string name(command.name);
      if (!synopses_.count(name)) return Error{ErrorKind::kInvalidInput, "no @SYNOPSIS@ for `" + name + "`"};
      for (const auto& option : command.options) {
        std::string spelling = cli::option_spelling(option);
        if (!described_.count(option_key(name, spelling))) {
          return Error{ErrorKind::kInvalidInput, "`" + name + "` option `" + spelling + "` is not described"};
        }
      }
      for (const auto& positional : command.positionals) {
        if (!described_.count(option_key(name, positional.id))) {
          return Error{ErrorKind::kInvalidInput, "`" + name + "` argument `" + std::string(positional.id) + "` is not described"};
        }
      }
    }
    return {};
  }

 private:
  const cli::CommandDecl* find_command(std::string_view name) const {
    for (const auto& command : root_.subcommands) {
      if (command.name == name) return &command;
    }
    return nullptr;
  }
  // Compares with the full text from option_spelling, so the template must write the option the
  // same way.
  static const cli::OptionDecl* find_option(const cli::CommandDecl& command, std::string_view spelling) {
    for (const auto& option : command.options) {
      if (cli::option_spelling(option) == spelling) return &option;
    }
    return nullptr;
  }
  static const cli::PositionalDecl* find_positional(const cli::CommandDecl& command, std::string_view id) {
    for (const auto& positional : command.positionals) {
      if (positional.id == id) return &positional;
    }
    return nullptr;
  }

  const cli::CommandDecl& root_;
  std::set<std::string> synopses_;
  // Options and positionals share this set, keyed by command, so the same option may be described
  // once under each command.
  std::set<std::string> described_;
};

}  // namespace

Result<std::string> render_man_page(const cli::CommandDecl& root, std::string_view page_template) {
  PageFiller filler(root);
  std::string page;
  size_t number = 0;
  size_t start = 0;
  while (start < page_template.size()) {
    size_t end = page_template.find('\n', start);
    // The last line may lack its newline. A final newline adds no empty line, since start then
    // equals the size and the loop ends.
    if (end == std::string_view::npos) end = page_template.size();
    Status status = filler.fill_line(page_template.substr(start, end - start), ++number, page);
    // The first error ends the run and the partly built page is dropped.
    if (!status.ok()) return status.error();
    start = end + 1;
  }
  Status complete = filler.check_complete();
  if (!complete.ok()) return complete.error();
  return page;
}

}  // namespace vt::docgen
