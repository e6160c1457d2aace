/*
 * Loads, stores and updates receipt files. Reading runs in stages: bytes within the size limit, a
 * UTF-8 check, JSON cut out of a page if need be, then parsing. Failures in the first two stages
 * name the path, later ones do not. An update joins this reading to the replacing write while it
 * holds a lock.
 */
#include "format/receipt_file.h"

#include <utility>

#include "format/file_write.h"
#include "format/json_reader.h"
#include "format/page_script.h"
#include "format/record_json.h"
#include "format/utf8.h"
#include "os/file_lock.h"
#include "os/file_read.h"

namespace vt::format {
namespace {

Error read_error(const std::string& path, Error cause) {
  return with_context("could not read " + shown_path(path), std::move(cause));
}

// Takes the read's Result unopened, so a plain read and one through a locked descriptor share the
// same error handling.
Result<std::string> checked_text(const std::string& path, Result<std::string> bytes) {
  if (!bytes.ok()) return read_error(path, std::move(bytes).error());
  auto text = require_utf8(std::move(bytes).value());
  if (!text.ok()) return read_error(path, std::move(text).error());
  return text;
}

Result<Receipt> decode_file(const std::string& path, Result<std::string> bytes) {
  auto text = checked_text(path, std::move(bytes));
  if (!text.ok()) return std::move(text).error();
  return decode_receipt(text.value());
}

}  // namespace

Result<Receipt> decode_receipt(std::string_view text) {
  // Stored receipts are parsed in place; only a page needs its JSON cut out.
  std::string extracted;
  // May come to view `extracted`, which is declared outside the branch so that its bytes are still
  // there for parsing.
  std::string_view json = text;
  if (looks_like_html(text)) {
    auto embedded = extract_embedded_json(text);
    if (!embedded.ok()) return std::move(embedded).error();
    extracted = std::move(embedded).value();
    json = extracted;
  }
  auto receipt = parse_receipt(json);
  if (!receipt.ok()) return with_context("invalid receipt JSON", std::move(receipt).error());
  return receipt;
}

Result<Receipt> load_receipt(const std::string& path) {
  return decode_file(path, os::read_file(path, kMaxReceiptBytes));
}

Result<std::string> read_receipt_text(const std::string& path) {
  return checked_text(path, os::read_file(path, kMaxReceiptBytes));
}

Status write_receipt(const std::string& path, const Receipt& receipt) {
  Status written = write_atomic(path, encode_pretty(receipt));
  if (!written.ok()) return with_context("could not write " + shown_path(path), std::move(written).error());
  return {};
}

Status create_receipt_file(const std::string& path, const Receipt& receipt) {
  Status written = create_new_file(path, encode_pretty(receipt));
  // An existing file is not reported as a failed write, so its error goes out without the prefix.
  if (!written.ok() && written.error().kind != ErrorKind::kExists) {
    return with_context("could not write " + shown_path(path), std::move(written).error());
  }
  return written;
}

Result<Receipt> update_receipt(const std::string& path, const std::function<Status(Receipt&)>& change) {
  // `lock` lives until the function returns, so another writer that comes through here cannot read
  // between this read and the replacement and then overwrite this change.
  auto lock = os::lock_file(path);
  if (!lock.ok()) return read_error(path, std::move(lock).error());
  auto receipt = decode_file(path, lock.value().read(kMaxReceiptBytes));
  if (!receipt.ok()) return receipt;
  VT_RETURN_IF_ERROR(change(receipt.value()));
  VT_RETURN_IF_ERROR(write_receipt(path, receipt.value()));
  return receipt;
}

std::string default_key_path(const std::string& receipt_path) { return receipt_path + ".key"; }

}  // namespace vt::format
