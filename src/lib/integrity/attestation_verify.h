#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "integrity/verify.h"
#include "result.h"

namespace vt::integrity {

// Checking an attestation of a receipt (attestation.h), as a DSSE envelope
// or a Sigstore bundle, offline and with the receipt's own key.

// Whether the file at `path` is one to check as an attestation: a regular
// file whose JSON starts with a member of an envelope or a bundle. Only
// its first bytes are read; anything else (a receipt, a page, a pipe,
// what cannot be read) is left to the receipt's reading.
bool is_attestation_file(const std::string& path);

// The same for a file's text that was read already (a pipe, whose bytes
// can be read only once): its start is looked at.
bool is_attestation_text(std::string_view text);

// The roots a verifier trusts for RFC 3161 timestamps (DER certificates,
// timestamp_verify.h), or nothing when it gave none.
using TimestampRoots = std::optional<std::vector<std::string>>;

// Checks an attestation's text (valid UTF-8), in this order; the first
// failure is the report's message:
//  1. the document is an envelope, or a bundle whose mediaType is a
//     Sigstore bundle's (v0.3, or the v0.1 and v0.2 spellings) holding
//     exactly one signature; every base64 field decodes (standard or
//     URL-safe, padding optional); payloadType is in-toto's; the payload
//     is an in-toto Statement v1 whose predicateType is the receipt
//     format and whose predicate reads as a receipt; else "attestation is
//     not an in-toto statement of a receipt";
//  2. a signature verifies over the PAE with the predicate's
//     proof.public_key, else "attestation signature does not match the
//     receipt's public key";
//  3. the predicate verifies as a stored receipt does, `expected_keys`
//     included (verify_receipt's checks and messages);
//  4. the statement's subjects are the ones the predicate gives, else
//     "attestation subjects do not match the receipt";
//  5. a bundle's timestamps (its timestampVerificationData, which must
//     have the form of step 1's bundle, else that step's message) are read
//     and reported; one that cannot be read is "timestamp is not from a
//     trusted authority". With `timestamp_roots`, there must be at least
//     one ("no timestamp from a trusted authority"; an envelope has none)
//     and each must verify against the roots over the signature
//     (verify_timestamp's messages); each then counts as trusted.
// Key ids and the bundle's key hint are hints and decide nothing. The
// report describes the predicate (its id and event count) once it has
// been read. Fails only when the text is not JSON: "invalid attestation
// JSON: <reader message>". The text is let go of once its envelope has
// been read, so a check holds little more than the decoded payload.
// `carried_receipt`, when given, gets the receipt the attestation carries
// (its statement's predicate, as the JSON text it is stored in) once step
// 1 has passed, for a reader that shows it; it stays empty otherwise.
Result<VerificationReport> verify_attestation_text(std::string text, std::span<const std::string> expected_keys,
                                                   const TimestampRoots& timestamp_roots = std::nullopt,
                                                   std::optional<std::string>* carried_receipt = nullptr);

}  // namespace vt::integrity
