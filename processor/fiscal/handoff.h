// The address lines of the recipient list (".snd") that goes with a fiscal
// or e-invoice job to the tax-signing spooler.
#pragma once

#include "platform/fs/file.h"

#include <string>

// Splits a recipient text at "," and ";" and writes every part whose first
// "@" is its second character or a later one, unchanged, with CR LF. False
// at the first write that fails.
bool WriteRecipientLines(platform::FileHandle& file, const std::string& recipient);
