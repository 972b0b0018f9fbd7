// Names that come from outside (sent over the network, taken from a
// document's text) made into one file-name component that cannot leave
// the folder it is put in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The longest name SafeFileNameComponent gives unless told otherwise.
constexpr std::size_t SAFE_NAME_MAX = 120;

// One safe file-name component made of name (1253 text): "/" and "\" and
// control characters become "_", every run of dots becomes one dot,
// leading dots and blanks go, and the result is cut to max_length bytes.
// A name with nothing left becomes "_", so the result is never empty,
// never "." or "..", and never holds a separator.
std::string SafeFileNameComponent(std::string_view name, std::size_t max_length = SAFE_NAME_MAX);

} // namespace platform
