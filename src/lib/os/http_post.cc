#include "os/http_post.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <utility>

namespace vt::os {
namespace {

// The few libcurl entry points we use, looked up in the shared library.
// Linking libcurl instead would make every command, `record` included, load
// its thirty-odd libraries at start-up (several milliseconds each time).
struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

template <typename F>
bool look_up(void* library, const char* name, F& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  // POSIX guarantees that a symbol's address converts to a function pointer;
  // the copy says so without a cast ISO C++ leaves undefined.
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return true;
}

Result<CurlApi> load_curl() {
  // The handle is kept for the life of the process: libcurl keeps global
  // state once initialised.
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    return Error{ErrorKind::kUnsupported,
                 std::string("libcurl could not be loaded: ") + (why != nullptr ? why : "unknown reason")};
  }
  CurlApi api;
  bool found = look_up(library, "curl_global_init", api.global_init) &&
               look_up(library, "curl_easy_init", api.easy_init) &&
               look_up(library, "curl_easy_setopt", api.easy_setopt) &&
               look_up(library, "curl_easy_perform", api.easy_perform) &&
               look_up(library, "curl_easy_getinfo", api.easy_getinfo) &&
               look_up(library, "curl_easy_cleanup", api.easy_cleanup) &&
               look_up(library, "curl_easy_strerror", api.easy_strerror) &&
               look_up(library, "curl_slist_append", api.slist_append) &&
               look_up(library, "curl_slist_free_all", api.slist_free_all);
  if (!found) return Error{ErrorKind::kUnsupported, "libcurl could not be loaded: a function is missing"};
  // Not thread-safe, and called once: the first request runs before any
  // other thread that could make one.
  if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return Error{ErrorKind::kInternal, "libcurl could not be initialised"};
  }
  return api;
}

const Result<CurlApi>& curl_api() {
  static const Result<CurlApi> api = load_curl();
  return api;
}

struct Sink {
  std::string body;
  size_t limit = 0;
  bool over_limit = false;
};

size_t keep_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t bytes = size * count;
  if (bytes > sink->limit - sink->body.size()) {
    sink->over_limit = true;
    return 0;  // less than given: libcurl abandons the transfer
  }
  sink->body.append(data, bytes);
  return bytes;
}

std::string plural_seconds(long seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

Error exchange_error(const CurlApi& api, CURLcode code, const char* detail, const Sink& sink,
                     const HttpLimits& limits) {
  if (sink.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
    return Error{ErrorKind::kIo, "the answer is larger than " + std::to_string(limits.max_body_bytes) + " bytes"};
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return Error{ErrorKind::kIo, "no answer within " + plural_seconds(static_cast<long>(limits.timeout.count()))};
  }
  if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    return Error{ErrorKind::kInvalidInput, "only http and https URLs are supported"};
  }
  std::string text = detail[0] != '\0' ? detail : api.easy_strerror(code);
  // Our messages start in lower case; an acronym ("SSL certificate
  // problem") keeps its capitals.
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return Error{ErrorKind::kIo, std::move(text)};
}

struct EasyDeleter {
  const CurlApi* api;
  void operator()(CURL* handle) const { api->easy_cleanup(handle); }
};
struct ListDeleter {
  const CurlApi* api;
  void operator()(curl_slist* list) const { api->slist_free_all(list); }
};

}  // namespace

Result<HttpAnswer> http_post(const std::string& url, std::string_view content_type,
                             std::string_view body, const HttpLimits& limits) {
  const Result<CurlApi>& loaded = curl_api();
  if (!loaded.ok()) return loaded.error();
  const CurlApi& api = loaded.value();
  std::unique_ptr<CURL, EasyDeleter> handle(api.easy_init(), EasyDeleter{&api});
  std::string header = "Content-Type: " + std::string(content_type);
  std::unique_ptr<curl_slist, ListDeleter> headers(api.slist_append(nullptr, header.c_str()),
                                                   ListDeleter{&api});
  if (handle == nullptr || headers == nullptr) return Error{ErrorKind::kInternal, "out of memory"};

  Sink sink;
  sink.limit = limits.max_body_bytes;
  char detail[CURL_ERROR_SIZE] = {};
  long seconds = static_cast<long>(limits.timeout.count());
  CURL* h = handle.get();
  // Options are passed through C varargs: each value must have exactly the
  // type libcurl reads (long, curl_off_t or a pointer).
  bool set = api.easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
             // Other schemes (file:, ftp:, ...) are refused before anything is read.
             api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             // No SIGALRM for name resolution timeouts: signals are ours.
             api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_TIMEOUT, seconds) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
             // Refused at once when the server announces a larger body.
             api.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes)) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_WRITEFUNCTION, &keep_body) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
             api.easy_setopt(h, CURLOPT_ERRORBUFFER, detail) == CURLE_OK;
  if (!set) return Error{ErrorKind::kUnsupported, "libcurl does not support a required option (version 7.85 or later is needed)"};

  CURLcode code = api.easy_perform(h);
  if (code != CURLE_OK) return exchange_error(api, code, detail, sink, limits);
  HttpAnswer answer;
  if (api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status) != CURLE_OK) {
    return Error{ErrorKind::kInternal, "libcurl did not report the HTTP status"};
  }
  answer.body = std::move(sink.body);
  return answer;
}

}  // namespace vt::os
