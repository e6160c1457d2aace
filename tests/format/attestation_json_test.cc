/*
 * Covers writing and reading attestations in two JSON forms, a bare envelope and a bundle that
 * wraps one. The writers are compared with exact text, so member order and the lack of spaces
 * count. On the way back, read_attestation yields a document whose form and well_formed flag are
 * checked, and its verification material is then given to read_bundle_timestamps. Three outcomes
 * are kept apart: text that is not JSON is an error, JSON of the wrong shape is read but flagged,
 * and bad timestamp data fails only when the timestamps are asked for.
 */
#include "format/attestation_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vt::format {
namespace {

// Must stay in step with kSampleEnvelope, which is the exact text this envelope encodes to.
DsseEnvelope sample_envelope() { return {"cGF5bG9hZA==", std::string(kInTotoPayloadType), {{"a2V5", "c2ln"}}}; }

constexpr const char* kSampleEnvelope =
    R"({"payload":"cGF5bG9hZA==","payloadType":"application/vnd.in-toto+json",)"
    R"("signatures":[{"keyid":"a2V5","sig":"c2ln"}]})";

TEST(AttestationJsonTest, WritesTheEnvelopeAndTheBundleInTheirMemberOrder) {
  EXPECT_EQ(encode_envelope(sample_envelope()), kSampleEnvelope);
  // Without timestamps the bundle has no `timestampVerificationData` member at all, while
  // `tlogEntries` is written even though it is empty.
  BundleMaterial material;
  material.public_key_hint = "a2V5";
  EXPECT_EQ(encode_sigstore_bundle(material, sample_envelope()),
            std::string(R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json",)"
                        R"("verificationMaterial":{"publicKey":{"hint":"a2V5"},"tlogEntries":[]},"dsseEnvelope":)") +
                kSampleEnvelope + "}");
}

TEST(AttestationJsonTest, TimestampsGoBesideTheKeyAndReadBackInTheirOrder) {
  BundleMaterial material;
  material.public_key_hint = "a2V5";
  // Two different values, so that a writer or reader that swapped them would fail the comparisons
  // below.
  material.signed_timestamps = {"MAE=", "MAI="};
  const std::string bundle = encode_sigstore_bundle(material, sample_envelope());
  EXPECT_EQ(bundle, std::string(R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json",)"
                                R"("verificationMaterial":{"publicKey":{"hint":"a2V5"},"tlogEntries":[],)"
                                R"("timestampVerificationData":{"rfc3161Timestamps":)"
                                R"([{"signedTimestamp":"MAE="},{"signedTimestamp":"MAI="}]}},"dsseEnvelope":)") +
                        kSampleEnvelope + "}");
  // Reading goes in two steps: read_attestation keeps the verification material as a JSON value,
  // and read_bundle_timestamps then takes the timestamps out of it.
  auto document = read_attestation(bundle);
  ASSERT_TRUE(document.ok());
  auto timestamps = read_bundle_timestamps(document.value().verification_material);
  ASSERT_TRUE(timestamps.ok());
  EXPECT_EQ(timestamps.value(), material.signed_timestamps);

  // Missing timestamp data, or data without a list, counts as zero timestamps and not as an error.
  // Unknown members beside the list or inside an entry are passed over. A container of the wrong
  // type, an entry without `signedTimestamp` or one that is not a string makes the whole read
  // fail.
  struct Row {
    const char* material;
    size_t count;  // SIZE_MAX: malformed
  } rows[] = {
      {R"({"publicKey":{"hint":"a"}})", 0},
      {R"({"timestampVerificationData":{}})", 0},
      {R"({"timestampVerificationData":{"rfc3161Timestamps":[],"other":1}})", 0},
      {R"({"timestampVerificationData":{"rfc3161Timestamps":[{"signedTimestamp":"AA","x":0}]}})", 1},
      {R"({"timestampVerificationData":[]})", SIZE_MAX},
      {R"({"timestampVerificationData":{"rfc3161Timestamps":{}}})", SIZE_MAX},
      {R"({"timestampVerificationData":{"rfc3161Timestamps":[{}]}})", SIZE_MAX},
      {R"({"timestampVerificationData":{"rfc3161Timestamps":[{"signedTimestamp":1}]}})", SIZE_MAX},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.material);
    auto read = read_attestation(std::string(R"({"mediaType":"m","verificationMaterial":)") + row.material +
                                 R"(,"dsseEnvelope":)" + kSampleEnvelope + "}");
    // Malformed timestamp data does not make read_attestation fail; the error comes from the next
    // call.
    ASSERT_TRUE(read.ok());
    auto found = read_bundle_timestamps(read.value().verification_material);
    if (row.count == SIZE_MAX) {
      ASSERT_FALSE(found.ok());
      EXPECT_EQ(found.error().message, "malformed timestamp verification data");
    } else {
      ASSERT_TRUE(found.ok());
      EXPECT_EQ(found.value().size(), row.count);
    }
  }
}

// The form is told from the start of a text alone, which need not be complete JSON. White space
// before the first name is skipped, and the name has to be closed by its quote: `{"payl` gives no
// form, although it could still become `payload`. A name that belongs to neither form, text that
// is not an object and empty text give nullopt as well.
TEST(AttestationJsonTest, TellsTheFormFromTheFirstMemberName) {
  struct Row {
    const char* start;
    std::optional<AttestationForm> form;
  };
  const Row rows[] = {
      {R"({"payload":"x)", AttestationForm::kEnvelope},
      {" \n{ \"signatures\"", AttestationForm::kEnvelope},
      {R"({"mediaType":)", AttestationForm::kBundle},
      {R"({"dsseEnvelope":{)", AttestationForm::kBundle},
      {R"({"format":"https://vouchtrail.dev/receipt/v1")", std::nullopt},
      {R"(<!doctype html>)", std::nullopt},
      {R"({"payl)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    EXPECT_EQ(attestation_form_of(row.start), row.form);
  }
}

// The envelope is read once on its own and once inside a bundle, and the same envelope member of
// the result holds it in both cases.
TEST(AttestationJsonTest, ReadsAnEnvelopeAndABundle) {
  auto envelope = read_attestation(kSampleEnvelope);
  ASSERT_TRUE(envelope.ok()) << envelope.error().message;
  EXPECT_EQ(envelope.value().form, AttestationForm::kEnvelope);
  EXPECT_TRUE(envelope.value().well_formed);
  EXPECT_EQ(envelope.value().envelope.payload, "cGF5bG9hZA==");
  EXPECT_EQ(envelope.value().envelope.payload_type, kInTotoPayloadType);
  ASSERT_EQ(envelope.value().envelope.signatures.size(), 1u);
  EXPECT_EQ(envelope.value().envelope.signatures[0].keyid, "a2V5");
  EXPECT_EQ(envelope.value().envelope.signatures[0].sig, "c2ln");

  // Members in any order; ones we do not know are read past.
  auto bundle = read_attestation(std::string(R"({"dsseEnvelope":)") + kSampleEnvelope +
                                 R"(,"extra":[1,{"a":null}],"mediaType":"m","verificationMaterial":{"x":1}})");
  ASSERT_TRUE(bundle.ok()) << bundle.error().message;
  EXPECT_EQ(bundle.value().form, AttestationForm::kBundle);
  EXPECT_TRUE(bundle.value().well_formed);
  EXPECT_EQ(bundle.value().media_type, "m");
  EXPECT_EQ(bundle.value().envelope.payload, "cGF5bG9hZA==");
  EXPECT_TRUE(bundle.value().verification_material.is_object());
}

// These texts are all valid JSON, so reading succeeds and only well_formed tells that something is
// wrong. Among the causes are a missing or repeated member, a payload that is a number, signatures
// given as an object, a signature without `sig`, and a bundle without its envelope. A caller
// therefore has to look at well_formed as well as ok().
TEST(AttestationJsonTest, ADocumentOfTheWrongShapeIsReadButNotWellFormed) {
  const char* rows[] = {
      R"({"payload":"p","payloadType":"t"})",
      R"({"payload":"p","payload":"p","payloadType":"t","signatures":[{"sig":"s"}]})",
      R"({"payload":1,"payloadType":"t","signatures":[{"sig":"s"}]})",
      R"({"payload":"p","payloadType":"t","signatures":{"sig":"s"}})",
      R"({"payload":"p","payloadType":"t","signatures":[{"keyid":"k"}]})",
      R"({"payload":"p","payloadType":"t","signatures":["s"]})",
      R"({"payload":"p","payloadType":"t","signatures":[{"sig":"s","sig":"s"}]})",
      R"({"mediaType":"m"})",
      R"({"mediaType":"m","dsseEnvelope":{"payload":"p","payloadType":"t"}})",
      R"({"mediaType":"m","verificationMaterial":[],"dsseEnvelope":{"payload":"p","payloadType":"t","signatures":[]}})",
      R"({"mediaType":"m","payload":"p","dsseEnvelope":{"payload":"p","payloadType":"t","signatures":[]}})",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    auto read = read_attestation(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_FALSE(read.value().well_formed);
  }
}

TEST(AttestationJsonTest, TextThatIsNotJsonFailsWithTheReadersMessage) {
  // The text is 29 bytes long and stops where the value of `payloadType` is due, which is why the
  // message names column 29.
  auto read = read_attestation(R"({"payload":"p","payloadType":)");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "EOF while parsing a value at line 1 column 29");
}

}  // namespace
}  // namespace vt::format
