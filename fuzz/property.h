#pragma once

#include <string_view>

// A broken property is a finding like a crash: the harness says which one
// and aborts, so that libFuzzer keeps the input that broke it.
namespace vt::fuzz {

[[noreturn]] void property_broken(std::string_view property, std::string_view detail = {});

inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) property_broken(property, detail);
}

}  // namespace vt::fuzz
