// Numbers from the system's secure random source, for identifiers that
// several machines or processes must not share by chance.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills the buffer from the kernel's random source (getrandom). False when
// the source cannot give the bytes.
bool SecureRandomBytes(void* buffer, std::size_t size);

// A number spread evenly over [low, high] (low <= high), drawn from
// SecureRandomBytes. False when the source fails.
bool SecureRandomRange(std::uint32_t low, std::uint32_t high, std::uint32_t& number);

} // namespace platform
