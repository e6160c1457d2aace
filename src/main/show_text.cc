/*
 * Turns one recorded event into the text a terminal shows for it. event_block writes a heading and
 * then fills a Block row by row; the Block aligns the labels and leaves multi-line values to
 * first_lines, which limits how much is shown. Text taken from the event goes through
 * format::terminal_safe before the style's own escape codes are put around or beside it, so the
 * colours survive and the event cannot add its own. Whether an event is laid out as a command is
 * decided by the shape of its output.
 */
#include "show_text.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "format/record_json.h"
#include "format/terminal_text.h"
#include "format/utf8.h"

namespace vt::cli {
namespace {

using format::JsonObject;
using format::JsonValue;

constexpr size_t kLabelWidth = 11;
// Two leading spaces plus the label column, 13 in all, so continuation lines start under the
// value.
const std::string kIndent = std::string(2 + kLabelWidth, ' ');

// Characters a shell never treats specially, in any position.
bool plain_in_shell(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a byte
// that cannot start one: the text is valid UTF-8 anyway).
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so "é" counts
// once.
size_t count_characters(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// A captured stream of a command (an object with a "text" string).
const JsonObject* captured_stream(const JsonObject& output, const std::string& name) {
  // Null when the member is missing or has another type; event_block relies on this to tell
  // commands from other events.
  auto it = output.find(name);
  if (it == output.end() || !it->second.is_object()) return nullptr;
  auto text = it->second.as_object().find("text");
  if (text == it->second.as_object().end() || !text->second.is_string()) return nullptr;
  return &it->second.as_object();
}

bool is_true(const JsonObject& object, const std::string& name) {
  auto it = object.find(name);
  return it != object.end() && it->second.is_bool() && it->second.as_bool();
}

// Collects the rows of one event. It keeps a reference to the style, which must outlive it.
class Block {
 public:
  explicit Block(const ShowStyle& style) : style_(style) {}

  // One row: the label, then `text` (a single line, made terminal-safe).
  void row(std::string_view label, std::string_view text) {
    lines_ += prefix(label) + format::terminal_safe(text) + "\n";
  }
  // A row whose value is the first lines of `text`.
  void text_rows(std::string_view label, std::string_view text) {
    if (text.empty()) {
      // first_lines returns nothing for empty text, which would drop the label too.
      lines_ += prefix(label) + "(empty)\n";
      return;
    }
    lines_ += first_lines(text, prefix(label), kIndent);
  }
  // Not made terminal-safe, so only for fixed text, never for text from an event.
  void note(std::string_view text) { lines_ += kIndent + std::string(text) + "\n"; }
  std::string take() { return std::move(lines_); }

 private:
  std::string prefix(std::string_view label) const {
    std::string padded(label);
    // Padded before it is coloured: escape codes take no columns but would count towards the
    // width.
    padded.resize(kLabelWidth, ' ');
    return "  " + style_.label(padded);
  }

  const ShowStyle& style_;
  std::string lines_;
};

// How long a command ran, or why it never started.
void command_result_rows(Block& block, const JsonObject& output) {
  if (auto it = output.find("duration_ms"); it != output.end() && it->second.is_number()) {
    block.row("duration", format::encode_single_line(it->second) + " ms");
  }
  // A null spawn_error, as run records for a command that started, gives no row.
  if (auto it = output.find("spawn_error"); it != output.end() && it->second.is_string()) {
    block.row("not started", it->second.as_string());
  }
}

// A command's streams as it printed them, marked when they were stored cut
// at the capture limit.
void command_stream_rows(Block& block, const JsonObject& output) {
  for (const std::string name : {"stdout", "stderr"}) {
    // Not checked for null: call this only once both streams have been found, as event_block does.
    const JsonObject* stream = captured_stream(output, name);
    block.text_rows(name, stream->at("text").as_string());
    if (is_true(*stream, "truncated")) block.note("(cut at 65536 bytes when it was recorded)");
  }
}

}  // namespace

std::string ShowStyle::verdict(std::string_view word, bool valid) const {
  if (!colour) return std::string(word);
  return (valid ? "\x1b[1;32m" : "\x1b[1;31m") + std::string(word) + "\x1b[0m";
}

std::string ShowStyle::heading(std::string_view text) const {
  if (!colour) return std::string(text);
  return "\x1b[1m" + std::string(text) + "\x1b[0m";
}

std::string ShowStyle::label(std::string_view text) const {
  if (!colour) return std::string(text);
  return "\x1b[2m" + std::string(text) + "\x1b[0m";
}

std::string shell_quote(std::string_view word) {
  // An empty word needs quotes, or it would vanish from the command line.
  bool plain = !word.empty();
  for (char c : word) plain = plain && plain_in_shell(c);
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // No escape works inside single quotes, so the quote is closed, an escaped one added and a
      // new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string first_lines(std::string_view text, const std::string& first_prefix, const std::string& indent,
                        size_t max_lines, size_t max_chars) {
  std::string lines;
  size_t shown_lines = 0;
  size_t shown_chars = 0;
  size_t at = 0;
  // Stops at whichever limit comes first; a line break counts as one character.
  while (at < text.size() && shown_lines < max_lines && shown_chars < max_chars) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && shown_chars < max_chars) {
      end += sequence_length(static_cast<unsigned char>(text[end]));
      ++shown_chars;
    }
    // A sequence cut off at the end of the text would carry end past it, and substr would then
    // throw.
    end = std::min(end, text.size());
    lines += (shown_lines == 0 ? first_prefix : indent) + format::terminal_safe(text.substr(at, end - at)) + "\n";
    ++shown_lines;
    at = end;
    // Taken even when the character limit has just been reached, so the rest never starts with the
    // break of a line already shown.
    if (at < text.size() && text[at] == '\n') {
      ++at;
      ++shown_chars;
    }
  }
  std::string_view rest = text.substr(at);
  if (rest.empty()) return lines;
  // The rest of a line cut short counts as a line of its own.
  size_t more_lines = 1;
  // The last byte is left out, as a final line break starts no new line: "c\nd\n" is 2 lines and 4
  // characters.
  for (size_t k = 0; k + 1 < rest.size(); ++k) more_lines += rest[k] == '\n';
  return lines + indent + "(" + std::to_string(more_lines) + (more_lines == 1 ? " more line, " : " more lines, ") +
         std::to_string(count_characters(rest)) + " more characters)\n";
}

std::string event_block(const format::Event& event, const ShowStyle& style) {
  std::string heading = style.heading("Event " + std::to_string(event.sequence) + " \u00b7 " +
                                      format::terminal_safe(event.timestamp)) + "\n";
  Block block(style);
  block.row("kind", event.kind);
  block.row("tool", event.tool);
  if (event.command) {
    std::string words;
    // A quoted word is never empty, so words is empty only before the first one.
    for (const std::string& word : *event.command) words += (words.empty() ? "" : " ") + shell_quote(word);
    block.row("command", words);
  }
  if (event.exit_code) block.row("exit code", std::to_string(*event.exit_code));

  const JsonObject* output = event.output.is_object() ? &event.output.as_object() : nullptr;
  // Also true for a command that could not be started, since run records both streams then too.
  const bool ran = output != nullptr && captured_stream(*output, "stdout") && captured_stream(*output, "stderr");
  if (ran) command_result_rows(block, *output);
  for (const format::Artifact& artifact : event.artifacts) {
    block.row("artifact", artifact.path + " \u00b7 " + std::to_string(artifact.bytes) + " bytes \u00b7 sha256 " +
                              artifact.sha256.substr(0, 12));
  }
  // A command's one input is where it ran; anything else is shown as JSON.
  const JsonObject* input = event.input.is_object() ? &event.input.as_object() : nullptr;
  // Any further member sends the whole input to the JSON form, so nothing in it is dropped
  // silently.
  if (ran && input != nullptr && input->size() == 1 && input->begin()->first == "cwd" &&
      input->begin()->second.is_string()) {
    block.row("cwd", input->begin()->second.as_string());
  } else {
    block.text_rows("input", format::encode_pretty(event.input));
  }
  if (ran) {
    command_stream_rows(block, *output);
  } else {
    block.text_rows("output", format::encode_pretty(event.output));
  }
  return heading + block.take();
}

}  // namespace vt::cli
