#include "fish_completion.h"

#include <string>
#include <string_view>

namespace vt::docgen {
namespace {

// fish reads backslash and quote escapes inside single quotes.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string long_name(const std::string& spelling) { return spelling.substr(2); }

std::string option_line(const std::string& prefix, const CompletionCommand& command, const CompletionOption& option) {
  std::string condition = "__" + prefix + "_using_command " + command.name;
  if (command.argument == ArgumentCompletion::kCommandAfterDashDash) condition += "; and not __" + prefix + "_after_dashdash";
  if (!option.repeatable) condition += "; and not __" + prefix + "_given " + long_name(option.spelling);
  std::string line = "complete -c " + prefix + " -n " + quoted(condition) + " -l " + long_name(option.spelling);
  switch (option.value) {
    case ValueCompletion::kNone:
      break;
    case ValueCompletion::kFreeText:
      line += " -x";
      break;
    case ValueCompletion::kFile:
      line += " -r -F";
      break;
    case ValueCompletion::kDirectory:
      line += " -x -a '(__fish_complete_directories)'";
      break;
  }
  if (!option.description.empty()) line += " -d " + quoted(option.description);
  return line + "\n";
}

std::string helpers(const std::string& p) {
  return "# The subcommand: the first word after the program that is not an option.\n"
         "function __" + p + "_command\n"
         "    for word in (commandline -opc)[2..-1]\n"
         "        switch $word\n"
         "            case '-*'\n"
         "                continue\n"
         "            case '*'\n"
         "                echo $word\n"
         "                return 0\n"
         "        end\n"
         "    end\n"
         "    return 1\n"
         "end\n\n"
         "function __" + p + "_needs_command\n"
         "    not __" + p + "_command >/dev/null\n"
         "end\n\n"
         "function __" + p + "_using_command\n"
         "    set -l command (__" + p + "_command)\n"
         "    and test \"$command\" = $argv[1]\n"
         "end\n\n"
         "# Whether --NAME came before the word being completed. The option whose\n"
         "# value that word is does not count: its line must still apply for the\n"
         "# value to complete.\n"
         "function __" + p + "_given\n"
         "    set -l words (commandline -opc)\n"
         "    test \"$words[-1]\" = --$argv[1]; and set -e words[-1]\n"
         "    string match -q -r -- \"^--$argv[1](=|\\$)\" $words\n"
         "end\n\n"
         "# No option value can be a separate \"--\", so one marks run's command.\n"
         "function __" + p + "_after_dashdash\n"
         "    contains -- -- (commandline -opc)\n"
         "end\n\n"
         "function __" + p + "_complete_run_command\n"
         "    set -l words (commandline -opc) (commandline -ct)\n"
         "    set -l at (contains -i -- -- $words)\n"
         "    __fish_complete_subcommand --commandline $words[(math $at + 1)..-1]\n"
         "end\n\n";
}

}  // namespace

std::string render_fish_completion(const CompletionModel& model) {
  const std::string& p = model.program;
  std::string script = "# fish completion for " + p + "\n" +
                       "# Generated from the program's command-line tables at build time; do not edit.\n\n" +
                       helpers(p) +
                       "# Nothing completes as a file name unless declared so below.\n" +
                       "complete -c " + p + " -f\n" +
                       "complete -c " + p + " -n __" + p + "_needs_command -s h -l help -d 'Print help'\n" +
                       "complete -c " + p + " -n __" + p + "_needs_command -s V -l version -d 'Print version'\n";
  for (const auto& command : model.commands) {
    script += "complete -c " + p + " -n __" + p + "_needs_command -a " + command.name + " -d " + quoted(command.about) + "\n";
  }
  for (const auto& command : model.commands) {
    std::string using_command = "__" + p + "_using_command " + command.name;
    script += "\n# " + command.name + "\n";
    script += "complete -c " + p + " -n " + quoted(using_command) + " -s h -l help -d 'Print help'\n";
    for (const auto& option : command.options) script += option_line(p, command, option);
    switch (command.argument) {
      case ArgumentCompletion::kNone:
        break;
      case ArgumentCompletion::kFile:
        script += "complete -c " + p + " -n " + quoted(using_command) + " -F\n";
        break;
      case ArgumentCompletion::kCommandAfterDashDash:
        script += "complete -c " + p + " -n " + quoted(using_command + "; and not __" + p + "_after_dashdash") +
                  " -a '--' -d 'The command to run follows'\n";
        script += "complete -c " + p + " -n " + quoted(using_command + "; and __" + p + "_after_dashdash") +
                  " -x -a '(__" + p + "_complete_run_command)'\n";
        break;
      case ArgumentCompletion::kSubcommand:
        for (const auto& other : model.commands) {
          script += "complete -c " + p + " -n " +
                    quoted(using_command + "; and test (count (commandline -opc)) -eq 2") + " -a " + other.name +
                    " -d " + quoted(other.about) + "\n";
        }
        break;
    }
  }
  return script;
}

}  // namespace vt::docgen
