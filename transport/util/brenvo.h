// A poke of the spooler product's local service: one command over TCP on
// this machine.
#pragma once

#include <string>

namespace encdec {

// Connects to "localhost" on the port of the product key's "SVPORT" value
// (24000 when the key, the value or the number is missing) and writes the
// 12 bytes "3", zero, "localhost", zero. Failures go to the event log with
// the captions "Open", "pStream", "Write-a" (fewer than 12 bytes went out)
// and "Write-b" (the write failed) and the text "FAIL".
void BrenvoFunc(const std::string& product_key);

// The port BrenvoFunc uses for the product key.
int BrenvoPort(const std::string& product_key);

} // namespace encdec
