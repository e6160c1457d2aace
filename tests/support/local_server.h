#pragma once

#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace vt::test {

// tests/support/local_server.py on a free port of 127.0.0.1: plain HTTP
// behaviours and a timestamp authority made with the openssl command line
// (its paths and files are listed in the script). Started by the
// constructor, which fails the current test when the server is not
// listening within 30 seconds; stopped and reaped by the destructor. The
// server also ends by itself when this process does.
class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // "http://127.0.0.1:<port>" + path.
  std::string url(std::string_view path) const;
  // The same paths over HTTPS, with a certificate that no system trusts.
  std::string https_url(std::string_view path) const;
  // A file of the authority, such as "root.pem".
  std::string file(std::string_view name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::string port_;
  std::string https_port_;
};

}  // namespace vt::test
