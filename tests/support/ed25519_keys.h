#pragma once

#include <array>
#include <string_view>

// Ed25519 public keys that are curve points but that no private key gives,
// as base64: the eight points of order 1, 2, 4 and 8, the identity first.
namespace vt::test {

inline constexpr std::array<std::string_view, 8> kSmallOrderKeys = {
    "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",  // the identity, (0, 1)
    "7P///////////////////////////////////////38=",  // (0, -1), order 2
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",  // y = 0, order 4
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=",
    "xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA3o=",  // order 8
    "xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA/o=",
    "JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/AU=",
    "JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/IU=",
};

// The public key of RFC 8032's first test vector plus a point of order 8:
// of mixed order, a point of large order that the check accepts.
inline constexpr std::string_view kMixedOrderKey = "kVgxKpqNbjs0yJHW1hRE+LghHFEX660VvbC9aLB+AkU=";

}  // namespace vt::test
