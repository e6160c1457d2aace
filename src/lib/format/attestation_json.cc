#include "format/attestation_json.h"

#include <utility>

#include "format/json_scanner.h"
#include "format/json_escape.h"

namespace vt::format {
namespace {

// The envelope's payload is the bulk of both files (a third more than the
// receipt's statement): the text is built in one buffer reserved for it
// (and a newline), never grown by copying.
size_t envelope_size(const DsseEnvelope& envelope) {
  size_t size = 64 + envelope.payload.size() + envelope.payload_type.size();
  for (const DsseSignature& signature : envelope.signatures) size += 32 + signature.keyid.size() + signature.sig.size();
  return size;
}

void append_envelope(std::string& out, const DsseEnvelope& envelope) {
  out += "{\"payload\":";
  append_escaped(out, envelope.payload);
  out += ",\"payloadType\":";
  append_escaped(out, envelope.payload_type);
  out += ",\"signatures\":[";
  for (size_t k = 0; k < envelope.signatures.size(); ++k) {
    const DsseSignature& signature = envelope.signatures[k];
    if (k > 0) out += ',';
    out += '{';
    if (!signature.keyid.empty()) {
      out += "\"keyid\":";
      append_escaped(out, signature.keyid);
      out += ',';
    }
    out += "\"sig\":";
    append_escaped(out, signature.sig);
    out += '}';
  }
  out += "]}";
}

// Timestamps, when a bundle carries them, go here beside the key.
void append_verification_material(std::string& out, const BundleMaterial& material) {
  out += "{\"publicKey\":{\"hint\":";
  append_escaped(out, material.public_key_hint);
  out += "},\"tlogEntries\":[]";
  if (!material.signed_timestamps.empty()) {
    out += ",\"timestampVerificationData\":{\"rfc3161Timestamps\":[";
    for (size_t k = 0; k < material.signed_timestamps.size(); ++k) {
      if (k > 0) out += ',';
      out += "{\"signedTimestamp\":";
      append_escaped(out, material.signed_timestamps[k]);
      out += '}';
    }
    out += "]}";
  }
  out += '}';
}

// The member `name` of an object, or nothing.
const JsonValue* member(const JsonValue& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  auto found = object.as_object().find(name);
  return found == object.as_object().end() ? nullptr : &found->second;
}

bool is_envelope_member(std::string_view name) {
  return name == "payload" || name == "payloadType" || name == "signatures";
}

bool is_bundle_member(std::string_view name) {
  return name == "mediaType" || name == "verificationMaterial" || name == "dsseEnvelope";
}

// Reads the members of an envelope or a bundle, telling a syntax error
// (the scanner fails, and so does the read) from a document of the wrong
// shape (read to its end all the same, and marked not well-formed).
class ShapeReader {
 public:
  explicit ShapeReader(JsonScanner& s) : s_(s) {}

  bool well_formed() const { return well_formed_; }
  void reject() { well_formed_ = false; }

  // Reads the value at the cursor as a string; anything else is read past.
  bool text(std::string* out) {
    if (s_.peek_token() == '"') return s_.read_string(out);
    reject();
    return s_.skip_value();
  }

  // Reads an object, handing each member to `member(key)`; anything else
  // is read past.
  template <typename F>
  bool object(F&& member) {
    if (s_.peek_token() != '{') {
      reject();
      return s_.skip_value();
    }
    return s_.read_object([&](const std::string& key, size_t) { return member(key); });
  }

  // Marks a member seen, and the document malformed when it was already.
  void once(bool& seen) {
    if (seen) reject();
    seen = true;
  }

  // One member of an envelope; false only on a syntax error.
  bool envelope_member(const std::string& key, DsseEnvelope& envelope, bool (&seen)[3]) {
    if (key == "payload") {
      once(seen[0]);
      return text(&envelope.payload);
    }
    if (key == "payloadType") {
      once(seen[1]);
      return text(&envelope.payload_type);
    }
    if (key == "signatures") {
      once(seen[2]);
      return signatures(envelope.signatures);
    }
    return s_.skip_value();
  }

  bool envelope(DsseEnvelope& envelope) {
    bool seen[3] = {};
    if (!object([&](const std::string& key) { return envelope_member(key, envelope, seen); })) return false;
    require_all(seen);
    return true;
  }

  template <size_t N>
  void require_all(const bool (&seen)[N]) {
    for (bool one : seen) {
      if (!one) reject();
    }
  }

 private:
  bool signatures(std::vector<DsseSignature>& out) {
    out.clear();
    if (s_.peek_token() != '[') {
      reject();
      return s_.skip_value();
    }
    return s_.read_array([&](size_t) {
      DsseSignature& signature = out.emplace_back();
      bool seen[2] = {};
      const bool ok = object([&](const std::string& key) {
        if (key == "keyid") {
          once(seen[0]);
          return text(&signature.keyid);
        }
        if (key == "sig") {
          once(seen[1]);
          return text(&signature.sig);
        }
        return s_.skip_value();
      });
      if (!seen[1]) reject();
      return ok;
    });
  }

  JsonScanner& s_;
  bool well_formed_ = true;
};

}  // namespace

std::string encode_envelope(const DsseEnvelope& envelope) {
  std::string out;
  out.reserve(envelope_size(envelope) + 1);
  append_envelope(out, envelope);
  return out;
}

std::string encode_sigstore_bundle(const BundleMaterial& material, const DsseEnvelope& envelope) {
  std::string out;
  out.reserve(256 + material.media_type.size() + material.public_key_hint.size() + envelope_size(envelope));
  out += "{\"mediaType\":";
  append_escaped(out, material.media_type);
  out += ",\"verificationMaterial\":";
  append_verification_material(out, material);
  out += ",\"dsseEnvelope\":";
  append_envelope(out, envelope);
  out += '}';
  return out;
}

Result<std::vector<std::string>> read_bundle_timestamps(const JsonValue& verification_material) {
  const Error malformed{ErrorKind::kInvalidInput, "malformed timestamp verification data"};
  std::vector<std::string> timestamps;
  const JsonValue* data = member(verification_material, "timestampVerificationData");
  if (data == nullptr) return timestamps;
  if (!data->is_object()) return malformed;
  const JsonValue* list = member(*data, "rfc3161Timestamps");
  if (list == nullptr) return timestamps;
  if (!list->is_array()) return malformed;
  for (const JsonValue& entry : list->as_array()) {
    const JsonValue* signed_timestamp = member(entry, "signedTimestamp");
    if (signed_timestamp == nullptr || !signed_timestamp->is_string()) return malformed;
    timestamps.push_back(signed_timestamp->as_string());
  }
  return timestamps;
}

std::optional<AttestationForm> attestation_form_of(std::string_view text_start) {
  JsonScanner s(text_start);
  if (s.peek_token() != '{') return std::nullopt;
  s.advance();
  if (s.peek_token() != '"') return std::nullopt;
  std::string name;
  if (!s.read_string(&name)) return std::nullopt;
  if (is_envelope_member(name)) return AttestationForm::kEnvelope;
  if (is_bundle_member(name)) return AttestationForm::kBundle;
  return std::nullopt;
}

Result<AttestationDocument> read_attestation(std::string_view text) {
  JsonScanner s(text);
  ShapeReader reader(s);
  AttestationDocument document;
  bool envelope_seen[3] = {};
  bool bundle_seen[3] = {};
  const bool ok = reader.object([&](const std::string& key) {
    if (key == "mediaType") {
      reader.once(bundle_seen[0]);
      return reader.text(&document.media_type);
    }
    if (key == "verificationMaterial") {
      reader.once(bundle_seen[1]);
      if (s.peek_token() != '{') reader.reject();
      return s.read_value(&document.verification_material);
    }
    if (key == "dsseEnvelope") {
      reader.once(bundle_seen[2]);
      return reader.envelope(document.envelope);
    }
    return reader.envelope_member(key, document.envelope, envelope_seen);
  });
  if (!ok || !s.finish()) return s.error();
  const bool bundle = bundle_seen[0] || bundle_seen[1] || bundle_seen[2];
  document.form = bundle ? AttestationForm::kBundle : AttestationForm::kEnvelope;
  if (bundle) {
    // An envelope's members belong inside dsseEnvelope, not beside it.
    for (bool one : envelope_seen) {
      if (one) reader.reject();
    }
    if (!bundle_seen[0] || !bundle_seen[2]) reader.reject();
  } else {
    reader.require_all(envelope_seen);
  }
  document.well_formed = reader.well_formed();
  return document;
}

}  // namespace vt::format
