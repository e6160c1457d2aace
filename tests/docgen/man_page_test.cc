/*
 * Runs render_man_page on a small command table and a roff template, and compares the page or the
 * error message it gives back. The table is built by fixture() and the template is
 * kCompleteTemplate, which mentions each entry of that table once. The failure cases are made by
 * cutting a line out of that template or adding one to it. A change to the table therefore has to
 * be matched in the template and in the expected page.
 */
#include "man_page.h"

#include <gtest/gtest.h>

#include <string>

#include "cli.h"

namespace vt::docgen {
namespace {

using cli::Presence;
using cli::Repetition;
using cli::ValueKind;

// One subcommand with an option of every shape the real tables use.
cli::CommandDecl fixture() {
  // Ids are written with underscores here, while templates and pages name the same option with
  // dashes: `max_days` is `--max-days`.
  return {.name = "tool",
          .version = "9.8.7",
          .subcommands = {{.name = "put",
                           .about = "Store a thing; optionally tag it",
                           .options = {{.id = "out",
                                        .value_name = "FILE",
                                        .kind = ValueKind::kPath,
                                        .presence = Presence::kRequired},
                                       {.id = "max_days",
                                        .value_name = "DAYS",
                                        .kind = ValueKind::kInteger,
                                        .default_value = "30",
                                        .min = -1,
                                        .max = 90},
                                       {.id = "tag",
                                        .value_name = "TAG",
                                        .kind = ValueKind::kText,
                                        .repetition = Repetition::kMany},
                                       {.id = "dry_run", .kind = ValueKind::kFlag}},
                           .positionals = {{.id = "command",
                                            .value_name = "COMMAND",
                                            .kind = ValueKind::kText,
                                            .placement = cli::PositionalPlacement::kTrailingAfterDashDash}}}}};
}

constexpr std::string_view kCompleteTemplate =
    ".TH TOOL 1 2026-01-01 \"tool @VERSION@\"\n"
    "@SYNOPSIS put@\n"
    "@ABOUT put@\n"
    "@OPTION put --out@\n"
    "Where it goes.\n"
    "@OPTION put --max-days@\n"
    "@OPTION put --tag@\n"
    "@OPTION put --dry-run@\n"
    "Prose.\n"
    "@POSITIONAL put command@\n";

// The table decides the marks around an option. A required one stands bare in the synopsis, an
// optional one in brackets, and a repeatable one is followed by `...`. The facts under an option
// also come from the table: min -1 and max 90 give "An integer from \-1 to 90.", while a plain
// flag such as `--dry-run` gets no text of its own.
TEST(ManPageTest, FillsDirectivesFromTheTables) {
  auto page = render_man_page(fixture(), kCompleteTemplate);
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_EQ(page.value(),
            ".TH TOOL 1 2026-01-01 \"tool 9.8.7\"\n"
            ".SY \"tool put\"\n"
            "\\fB\\-\\-out\\fR \\fIFILE\\fR\n"
            "[\\fB\\-\\-max\\-days\\fR \\fIDAYS\\fR]\n"
            "[\\fB\\-\\-tag\\fR \\fITAG\\fR] ...\n"
            "[\\fB\\-\\-dry\\-run\\fR]\n"
            "\\fB\\-\\-\\fR \\fICOMMAND\\fR ...\n"
            ".YS\n"
            "Store a thing; optionally tag it.\n"
            ".TP\n\\fB\\-\\-out\\fR \\fIFILE\\fR\nRequired.\n"
            "Where it goes.\n"
            ".TP\n\\fB\\-\\-max\\-days\\fR \\fIDAYS\\fR\nAn integer from \\-1 to 90.\nDefault: \\fB30\\fR.\n"
            ".TP\n\\fB\\-\\-tag\\fR \\fITAG\\fR\nRepeatable.\n"
            ".TP\n\\fB\\-\\-dry\\-run\\fR\n"
            "Prose.\n"
            ".TP\n\\fB\\-\\-\\fR \\fICOMMAND\\fR ...\n");
}

TEST(ManPageTest, RejectsTemplatesThatDriftFromTheTables) {
  struct Case {
    std::string page_template;
    std::string error;
  };
  const std::string complete(kCompleteTemplate);
  // The line must occur in the template word for word. If it did not, find would return npos and
  // erase would throw std::out_of_range.
  auto without = [&complete](std::string_view line) {
    std::string text = complete;
    text.erase(text.find(line), line.size());
    return text;
  };
  // The first three cases leave something out, which only shows once the whole template has been
  // read, so their messages carry no line number. The others fail at the appended line itself.
  const Case cases[] = {
      {without("@OPTION put --tag@\n"), "`put` option `--tag` is not described"},
      {without("@POSITIONAL put command@\n"), "`put` argument `command` is not described"},
      {without("@SYNOPSIS put@\n"), "no @SYNOPSIS@ for `put`"},
      {complete + "@OPTION put --gone@\n", "line 11: `put` has no option `--gone`"},
      {complete + "@OPTION put --out@\n", "line 11: `--out` described twice"},
      {complete + "@OPTION get --out@\n", "line 11: unknown command `get`"},
      {complete + "@OPTIONS put@\n", "line 11: unknown directive @OPTIONS@"},
      {complete + "@OPTION put@\n", "line 11: @OPTION@ takes 2 word(s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto page = render_man_page(fixture(), c.page_template);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().message, c.error);
  }
}

TEST(ManPageTest, EscapesTableTextForRoff) {
  cli::CommandDecl root = fixture();
  // A dot at the start of a line would make roff take the text for a request, so `\&` goes before
  // it, and the backslash becomes `\e`. The template now has two @ABOUT put@ lines, which is
  // allowed, unlike describing an option twice.
  root.subcommands[0].about = ".dot and back\\slash";
  auto page = render_man_page(root, std::string(kCompleteTemplate) + "@ABOUT put@\n");
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_NE(page.value().find("\n\\&.dot and back\\eslash.\n"), std::string::npos);
}

}  // namespace
}  // namespace vt::docgen
