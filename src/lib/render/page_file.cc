#include "render/page_file.h"

#include <utility>

#include "format/utf8.h"
#include "os/file_write.h"

namespace vt::render {

Status write_page(const std::string& path, std::string_view page) {
  Status written = os::write_plain(path, page);
  if (!written.ok()) return with_context("could not write " + format::shown_path(path), std::move(written).error());
  return {};
}

}  // namespace vt::render
