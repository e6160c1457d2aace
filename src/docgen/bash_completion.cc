#include "bash_completion.h"

#include <string>
#include <vector>

namespace vt::docgen {
namespace {

// The words are option spellings and command names, which hold no quote;
// single quotes keep the shell from reading anything else into them.
std::string words(const std::vector<std::string>& list) {
  std::string joined;
  for (const auto& word : list) joined += (joined.empty() ? "" : " ") + word;
  return "'" + joined + "'";
}

std::string argument_word(ArgumentCompletion argument) {
  switch (argument) {
    case ArgumentCompletion::kNone:
      return "none";
    case ArgumentCompletion::kFile:
      return "file";
    case ArgumentCompletion::kCommandAfterDashDash:
      return "command";
    case ArgumentCompletion::kSubcommand:
      return "subcommand";
  }
  return "none";
}

std::string command_case(const CompletionCommand& command) {
  std::vector<std::string> options, valued, files, dirs, repeatable;
  for (const auto& option : command.options) {
    options.push_back(option.spelling);
    if (option.value != ValueCompletion::kNone) valued.push_back(option.spelling);
    if (option.value == ValueCompletion::kFile) files.push_back(option.spelling);
    if (option.value == ValueCompletion::kDirectory) dirs.push_back(option.spelling);
    if (option.repeatable) repeatable.push_back(option.spelling);
  }
  return "        " + command.name + ")\n" +                        //
         "            options=" + words(options) + "\n" +             //
         "            valued=" + words(valued) + "\n" +               //
         "            files=" + words(files) + "\n" +                 //
         "            dirs=" + words(dirs) + "\n" +                   //
         "            repeatable=" + words(repeatable) + "\n" +       //
         "            argument=" + argument_word(command.argument) +  //
         "\n            ;;\n";
}

constexpr std::string_view kHead = R"(
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local word command= seen=' ' i dashdash=0
    local options valued files dirs repeatable argument
    # bash splits "--out=FILE" into "--out", "=" and "FILE".
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    for (( i = 1; i < COMP_CWORD; i++ )); do
        word=${COMP_WORDS[i]}
        if [[ -z $command ]]; then
            [[ $word == -* ]] || command=$word
        elif [[ $command == run && $word == -- ]]; then
            # No value can be a separate "--": a value that starts with "-"
            # must be attached with "=".
            dashdash=$i
            break
        else
            seen+="$word "
        fi
    done

    if (( dashdash )); then
        if declare -F _command_offset >/dev/null; then
            _command_offset $(( dashdash + 1 ))
        elif (( COMP_CWORD == dashdash + 1 )); then
            mapfile -t COMPREPLY < <(compgen -c -- "$cur")
        else
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
        return 0
    fi
)";

constexpr std::string_view kTail = R"(        *)
            return 0
            ;;
    esac

    if [[ $prev == --* && " $valued " == *" $prev "* ]]; then
        if [[ " $files " == *" $prev "* ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        elif [[ " $dirs " == *" $prev "* ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        fi
        return 0
    fi

    if [[ $cur != -* ]]; then
        case $argument in
            file)
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                return 0
                ;;
            subcommand)
                [[ $seen == ' ' ]] && mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
                return 0
                ;;
        esac
    fi

    local offered=() option
    for option in $options; do
        if [[ " $repeatable " == *" $option "* || $seen != *" $option "* ]]; then
            offered+=("$option")
        fi
    done
    offered+=(-h --help)
    [[ $argument == command ]] && offered+=(--)
    mapfile -t COMPREPLY < <(compgen -W "${offered[*]}" -- "$cur")
    return 0
}
)";

}  // namespace

std::string render_bash_completion(const CompletionModel& model) {
  std::vector<std::string> names;
  for (const auto& command : model.commands) names.push_back(command.name);
  std::string function = "_" + model.program;

  std::string script = "# bash completion for " + model.program + "\n" +
                       "# Generated from the program's command-line tables at build time; do not edit.\n\n" +
                       function + "()" + std::string(kHead) + "\n    local commands=" + words(names) + "\n" +
                       "    case $command in\n" +
                       "        '')\n" +
                       "            if [[ $cur == -* ]]; then\n" +
                       "                mapfile -t COMPREPLY < <(compgen -W '-h --help -V --version' -- \"$cur\")\n" +
                       "            else\n" +
                       "                mapfile -t COMPREPLY < <(compgen -W \"$commands\" -- \"$cur\")\n" +
                       "            fi\n" +
                       "            return 0\n" +
                       "            ;;\n";
  for (const auto& command : model.commands) script += command_case(command);
  script += std::string(kTail);
  script += "complete -F " + function + " " + model.program + "\n";
  return script;
}

}  // namespace vt::docgen
