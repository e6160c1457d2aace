#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/json_value.h"
#include "result.h"

namespace vt::format {

// The JSON shapes an attestation travels in: a DSSE envelope (v1), alone or
// inside a Sigstore bundle. Byte fields hold their base64 text here; the
// integrity layer encodes, decodes and signs them.

inline constexpr std::string_view kInTotoPayloadType = "application/vnd.in-toto+json";
inline constexpr std::string_view kBundleMediaType = "application/vnd.dev.sigstore.bundle.v0.3+json";

struct DsseSignature {
  // A hint naming the key; empty when the envelope gives none.
  std::string keyid;
  std::string sig;
};

struct DsseEnvelope {
  std::string payload;
  std::string payload_type;
  std::vector<DsseSignature> signatures;
};

// What a bundle holds besides its envelope. Kept apart so that more of the
// bundle's verification material (timestamps) can be added here without
// touching the envelope.
struct BundleMaterial {
  std::string media_type{kBundleMediaType};
  // verificationMaterial.publicKey.hint: which key signed, as a hint that
  // decides nothing. A bundle without a certificate or a log entry names
  // its key this way.
  std::string public_key_hint;
  // verificationMaterial.timestampVerificationData.rfc3161Timestamps: the
  // base64 of each RFC 3161 TimeStampResp (DER) over the envelope's
  // signature. Left out of the bundle when there is none.
  std::vector<std::string> signed_timestamps{};
};

// One line of JSON, members in the order DSSE lists them: payload,
// payloadType, signatures (each keyid, sig; an empty keyid left out). Room
// for one more byte (a newline) is reserved.
std::string encode_envelope(const DsseEnvelope& envelope);

// One line of JSON: mediaType, verificationMaterial (publicKey.hint and an
// empty tlogEntries: the key is the verifier's to trust, no log vouches
// for it), then the envelope as encode_envelope writes it.
std::string encode_sigstore_bundle(const BundleMaterial& material, const DsseEnvelope& envelope);

enum class AttestationForm { kEnvelope, kBundle };

// The form a JSON document's first member name says it has, or nothing
// when it names no member of an envelope or a bundle (a receipt, or
// anything else). Enough of a document's start to read that name will do.
std::optional<AttestationForm> attestation_form_of(std::string_view text_start);

struct AttestationDocument {
  AttestationForm form = AttestationForm::kEnvelope;
  // Whether the members are those of the form: each known one at most
  // once and of its type, payload and payloadType strings, signatures an
  // array of objects with a string sig (and optionally a string keyid);
  // a bundle also has a string mediaType and a dsseEnvelope object, and a
  // verificationMaterial object if any. Members of other names are read
  // past. When false, the fields below hold what was read.
  bool well_formed = false;
  DsseEnvelope envelope;
  // A bundle's only.
  std::string media_type;
  JsonValue verification_material;
};

// The signedTimestamp texts (base64, not decoded) of a bundle's
// verificationMaterial, in their order; none when it has no
// timestampVerificationData or no rfc3161Timestamps in it, or is not an
// object at all (an envelope's). Members of other names are read past.
// Fails (kInvalidInput, "malformed timestamp verification data") when
// timestampVerificationData is not an object, rfc3161Timestamps not an
// array, or an entry not an object with a string signedTimestamp.
Result<std::vector<std::string>> read_bundle_timestamps(const JsonValue& verification_material);

// Reads a document holding an envelope (members payload, payloadType,
// signatures) or a bundle (members mediaType, verificationMaterial,
// dsseEnvelope); a bundle is recognised by any of its own members. Fails
// (kInvalidInput) only when the text is not JSON, with the JSON reader's
// message; a document of the wrong shape is read, not well-formed.
Result<AttestationDocument> read_attestation(std::string_view text);

}  // namespace vt::format
