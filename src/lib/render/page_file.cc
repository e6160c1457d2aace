/*
 * Hands the page to the shared atomic writer and, on failure, puts the path in displayable form
 * before the cause.
 */
#include "render/page_file.h"

#include <utility>

#include "format/file_write.h"
#include "format/utf8.h"

namespace vt::render {

Status write_page(const std::string& path, std::string_view page) {
  Status written = format::write_atomic(path, page, {.create_parents = false});
  if (!written.ok()) return with_context("could not write " + format::shown_path(path), std::move(written).error());
  return {};
}

}  // namespace vt::render
