// Build-time generator of the manual page and the shell completions, so that
// both are made from the same command-line tables the parser uses:
//   vouchtrail-docgen man TEMPLATE OUTPUT
//   vouchtrail-docgen bash|zsh|fish OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bash_completion.h"
#include "cli_definition.h"
#include "completion_model.h"
#include "fish_completion.h"
#include "man_page.h"
#include "zsh_completion.h"

namespace {

int fail(const std::string& message) {
  std::cerr << "vouchtrail-docgen: " << message << "\n";
  return 1;
}

// An empty file succeeds with empty text, since the failed insertion marks buffer and not in. When
// the file cannot be opened, text keeps its old value.
bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes what is still buffered, so a write that fails only then is seen by the check
  // below. A failed open has already set the fail state.
  out.close();
  return !out.fail();
}

}  // namespace

// The whole output is built in text before OUTPUT is opened, so a template error returns early and
// leaves an existing OUTPUT as it was.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto& root = vt::cli::vouchtrail_decl();
  std::string text;

  if (args.size() == 3 && args[0] == "man") {
    std::string page_template;
    if (!read_file(args[1], page_template)) return fail("could not read " + args[1]);
    auto page = vt::docgen::render_man_page(root, page_template);
    if (!page.ok()) return fail(args[1] + ": " + page.error().message);
    text = page.value();
  } else if (args.size() == 2 && args[0] == "bash") {
    text = vt::docgen::render_bash_completion(vt::docgen::completion_model(root));
  } else if (args.size() == 2 && args[0] == "zsh") {
    text = vt::docgen::render_zsh_completion(vt::docgen::completion_model(root));
  } else if (args.size() == 2 && args[0] == "fish") {
    text = vt::docgen::render_fish_completion(vt::docgen::completion_model(root));
  } else {
    return fail("usage: vouchtrail-docgen man TEMPLATE OUTPUT | bash|zsh|fish OUTPUT");
  }
  // OUTPUT is the last argument in both forms.
  if (!write_file(args.back(), text)) return fail("could not write " + args.back());
  return 0;
}
