/*
 * Builds the parts of the page that depend on the receipt, by appending fixed strings and escaped
 * receipt texts to the caller's string. Each append function has a size function that adds up the
 * same pieces, so the two must change together. Texts from the receipt go through append_escaped;
 * the template strings, the sequence number and the status word go in as they are. PageMatch
 * compares a stored page with this output byte for byte, so a changed template string makes pages
 * written with the old one stop matching.
 */
#include "render/page_template.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vt::render {
namespace {

// The pieces of the head. The script element around the embedded JSON is
// the loader's marker (format::kScriptOpen, format::kScriptClose).
constexpr std::string_view kPageStart =
    R"html(<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>Vouchtrail )html";
constexpr std::string_view kStyleOpen = "</title><style>";
// The literals join with nothing between them: the line breaks here do not reach the page, and a
// space the CSS needs must stand inside the quotes.
constexpr std::string_view kStyleSheet =
    ":root{--paper:#f4f0e6;--sheet:#fffdf7;--ink:#171713;--proof:#b9f227;--signal:#ff5c35}"
    "*{box-sizing:border-box}"
    "body{margin:0;background:var(--paper);color:var(--ink);font:16px/1.55 ui-monospace,monospace}"
    "main{width:min(900px,calc(100% - 32px));margin:40px auto 80px}"
    "header{border:3px solid;padding:24px;background:var(--sheet);box-shadow:7px 7px 0 var(--ink)}"
    "h1{font:clamp(34px,7vw,68px)/.95 Arial Black,sans-serif;margin:8px 0 18px}"
    ".status{display:inline-block;background:var(--proof);border:2px solid;padding:8px 12px;"
    "font-weight:800}"
    "dl{display:grid;grid-template-columns:180px 1fr;gap:8px;margin:28px 0}"
    "dt{font-weight:800}"
    "dd{margin:0;overflow-wrap:anywhere}"
    "section{margin-top:48px}"
    "li{display:grid;grid-template-columns:56px 1fr;gap:16px;border-top:2px solid;padding:18px 0}"
    ".seq{font:28px Arial Black,sans-serif;color:#3b5bdb}"
    "p{margin:4px 0}"
    "code{font-size:12px;overflow-wrap:anywhere}"
    ".warning{border-left:10px solid var(--signal);padding:12px 16px;background:var(--sheet)}"
    "@media(max-width:560px){dl{grid-template-columns:1fr}main{margin-top:16px}}";
constexpr std::string_view kStyleClose =
    "</style></head><body><main><header><span>VOUCHTRAIL / V1</span><h1>";
// The check mark precedes both status words.
constexpr std::string_view kStatusOpen = "</h1><span class=status>\u2713 ";
// Each row string closes the cell before it and opens the next, so the markup nests properly only
// in the order append_page_head uses.
constexpr std::string_view kReceiptIdRow = "</span></header><dl><dt>Receipt ID</dt><dd>";
constexpr std::string_view kActorRow = "</dd><dt>Actor (declared)</dt><dd>";
constexpr std::string_view kAuthorizationRow = "</dd><dt>Authorization</dt><dd>";
constexpr std::string_view kScopeRow = "</dd><dt>Scope</dt><dd>";
constexpr std::string_view kSignedRow = "</dd><dt>Signed</dt><dd>";
constexpr std::string_view kChainHeadRow = "</dd><dt>Chain head</dt><dd><code>";
constexpr std::string_view kEventsHeading =
    "</code></dd></dl><p class=warning><strong>Integrity, not intent.</strong> A valid signature "
    "proves this bundle is unchanged. It does not prove identity, authorization legitimacy, or "
    "correctness.</p><section><h2>Recorded events (";

constexpr std::string_view kItemStart = "<li><span class=seq>";
constexpr std::string_view kItemKind = "</span><div><strong>";
constexpr std::string_view kItemTool = "</strong><p>";
// In UTF-8 the dot takes two bytes, so this string counts as four: sizes here are in bytes, not
// characters.
constexpr std::string_view kItemSeparator = " \u00b7 ";
constexpr std::string_view kItemHash = "</p><code>";
constexpr std::string_view kItemEnd = "</code></div></li>";

constexpr std::string_view kNotSealed = "not sealed";
constexpr std::string_view kScopeSeparator = ", ";

// The entity for one of the five escaped characters, or empty for any other.
std::string_view entity_for(char c) {
  // These cases and the list in kSpecial must name the same characters: one found only in the
  // table would get an empty entity and vanish from the page, and one found only here would go out
  // unescaped.
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
  }
}

// Which bytes have an entity: a table, for the texts of every event go by.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (unsigned char c : {'&', '<', '>', '"', '\''}) special[c] = true;
  return special;
}();

// Pads to two digits: 7 gives "07", while 10 and 123 stay as they are.
std::string sequence_text(uint64_t sequence) {
  return sequence < 10 ? "0" + std::to_string(sequence) : std::to_string(sequence);
}

// Counts what append_scope writes: the entries "a" and "b<c" give 1 + 2 + 6 = 9, the length of "a,
// b&lt;c".
size_t scope_size(const std::vector<std::string>& scope) {
  size_t size = 0;
  for (size_t i = 0; i < scope.size(); ++i) {
    if (i > 0) size += kScopeSeparator.size();
    size += escaped_size(scope[i]);
  }
  return size;
}

// Escaping the entries one by one gives the same text as escaping the joined
// text, because the separator holds no character that needs escaping.
void append_scope(std::string& out, const std::vector<std::string>& scope) {
  for (size_t i = 0; i < scope.size(); ++i) {
    if (i > 0) out.append(kScopeSeparator);
    append_escaped(out, scope[i]);
  }
}

// "not sealed" has nothing to escape, so both Signed texts go through the
// same escaping.
std::string_view signed_text(const format::Receipt& receipt) {
  // The view points into the receipt or at a constant, so it must not outlive the receipt.
  return receipt.proof.has_value() ? std::string_view(receipt.proof->signed_at) : kNotSealed;
}

}  // namespace

size_t escaped_size(std::string_view text) {
  size_t size = text.size();
  for (char c : text) {
    // The entity takes the place of one byte already counted, hence the minus one: "a<b" gives 3 +
    // 4 - 1 = 6. Without the cast, a byte from 0x80 up could be negative where char is signed and
    // index outside the table.
    if (kSpecial[static_cast<unsigned char>(c)]) size += entity_for(c).size() - 1;
  }
  return size;
}

// Copies runs of ordinary bytes whole and each special byte as its entity.
void append_escaped(std::string& out, std::string_view text) {
  // Start of the bytes not yet copied. For "a<b" the loop appends "a" and "&lt;" and sets this to
  // 2, which leaves "b" for the last append.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!kSpecial[static_cast<unsigned char>(text[i])]) continue;
    out.append(text.substr(run, i - run));
    out.append(entity_for(text[i]));
    run = i + 1;
  }
  // With no special byte this copies the whole text; after one at the very end, run equals the
  // size and substr gives an empty view.
  out.append(text.substr(run));
}

void append_page_head(std::string& out, const format::Receipt& receipt, std::string_view status) {
  out.append(kPageStart);
  append_escaped(out, receipt.receipt_id);
  out.append(kStyleOpen);
  out.append(kStyleSheet);
  out.append(kStyleClose);
  append_escaped(out, receipt.subject.summary);
  out.append(kStatusOpen);
  // Not escaped, so the caller must pass a word that needs no escaping.
  out.append(status);
  out.append(kReceiptIdRow);
  append_escaped(out, receipt.receipt_id);
  out.append(kActorRow);
  append_escaped(out, receipt.subject.actor);
  out.append(kAuthorizationRow);
  append_escaped(out, receipt.subject.authorization);
  out.append(kScopeRow);
  append_scope(out, receipt.subject.scope);
  out.append(kSignedRow);
  append_escaped(out, signed_text(receipt));
  out.append(kChainHeadRow);
  append_escaped(out, receipt.chain_head);
  out.append(kEventsHeading);
}

// The receipt id counts twice, because the head shows it in the title and in the first row.
size_t page_head_size(const format::Receipt& receipt, std::string_view status) {
  return kPageStart.size() + kStyleOpen.size() + kStyleSheet.size() + kStyleClose.size() + kStatusOpen.size() +
         kReceiptIdRow.size() + kActorRow.size() + kAuthorizationRow.size() + kScopeRow.size() +
         kSignedRow.size() + kChainHeadRow.size() + kEventsHeading.size() + 2 * escaped_size(receipt.receipt_id) +
         escaped_size(receipt.subject.summary) + status.size() + escaped_size(receipt.subject.actor) +
         escaped_size(receipt.subject.authorization) + scope_size(receipt.subject.scope) +
         escaped_size(signed_text(receipt)) + escaped_size(receipt.chain_head);
}

void append_event_item(std::string& out, const format::Event& event) {
  out.append(kItemStart);
  out.append(sequence_text(event.sequence));
  out.append(kItemKind);
  append_escaped(out, event.kind);
  out.append(kItemTool);
  append_escaped(out, event.tool);
  out.append(kItemSeparator);
  append_escaped(out, event.timestamp);
  out.append(kItemHash);
  append_escaped(out, event.hash);
  out.append(kItemEnd);
}

size_t event_item_size(const format::Event& event) {
  return kItemStart.size() + sequence_text(event.sequence).size() + kItemKind.size() + escaped_size(event.kind) +
         kItemTool.size() + escaped_size(event.tool) + kItemSeparator.size() + escaped_size(event.timestamp) +
         kItemHash.size() + escaped_size(event.hash) + kItemEnd.size();
}

}  // namespace vt::render
