// The global atom table: a number for a short name, shared by every program
// of the machine, as one program hands a name to another inside a posted
// message. The table lives in the runtime folder ($ORVIK_ROOT/run): one
// entry "atom.XXXX" per atom, holding its reference count and its name.
#pragma once

#include "platform/base/winerror.h"

#include <cstdint>
#include <string>

namespace platform {

using ATOM = std::uint16_t;

// The atom of the name (1 to 255 bytes of 1253 text, compared without
// case): the existing one with its count raised, or a new one from 0xC000
// on. 0 on failure, with the last error (ERROR_INVALID_PARAMETER for an
// empty or long name, ERROR_NOT_ENOUGH_MEMORY when the table is full).
ATOM GlobalAddAtom(const std::string& name);
// The name of an atom; false (ERROR_INVALID_HANDLE) when there is none.
bool GlobalGetAtomName(ATOM atom, std::string& name);
// Lowers the count and removes the atom at 0. Returns 0, as Windows does on
// success; the atom when it did not exist.
ATOM GlobalDeleteAtom(ATOM atom);

} // namespace platform
