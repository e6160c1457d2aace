#pragma once

#include <string>
#include <string_view>

#include "format/records.h"

namespace vt::cli {

// How `show` marks up what it prints: plain, or with ANSI colours for a
// terminal.
struct ShowStyle {
  bool colour = false;
  std::string verdict(std::string_view word, bool valid) const;
  std::string heading(std::string_view text) const;
  std::string label(std::string_view text) const;
};

// `word` as a POSIX shell reads it back: as it is when it holds only
// characters no shell treats specially, else in single quotes ('' for the
// empty word, '\'' for a quote inside).
std::string shell_quote(std::string_view word);

// The lines of an event's block, each ending with "\n": its heading
// ("Event N · time"), then one labelled row per fact (kind, tool, command,
// exit code, duration, artifacts, and the first lines of its input and
// output: the captured text of a command's streams, the pretty JSON of a
// declared value). Everything taken from the receipt is terminal-safe.
std::string event_block(const format::Event& event, const ShowStyle& style);

// At most `max_lines` lines or `max_chars` characters from the start of
// `text`, each line terminal-safe and prefixed by `indent` (the first by
// `first_prefix` instead), followed by a line telling how much more there
// is when anything was left out.
std::string first_lines(std::string_view text, const std::string& first_prefix, const std::string& indent,
                        size_t max_lines = 10, size_t max_chars = 2000);

}  // namespace vt::cli
