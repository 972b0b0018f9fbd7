// One e-invoice field mapping: the recipients of the documents whose
// e-invoice field holds a value, and how each print action of the
// definition sends them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Send methods of a print action.
enum : std::int32_t {
    EINV_LEVYSPOOLER = -1, // "LevySpooler"
    EINV_HIGH_EMAIL = 0,   // "HIGH (Email)"
    EINV_LOW_EINV = 1,     // "Low (EINV)"
    EINV_SINGLE_FILES = 2, // "Single files"
    EINV_SF_ORIGINAL = 3,  // "S/F Original filename"
    EINV_LOW_ZIP = 4,      // "Low (ZIP)"
    EINV_WEB_HIGH = 5,     // "WEB High"
};

// The name the editors show and accept for a send method ("LevySpooler"
// for -1, the six names of methods 0 to 5); "" for any other code.
const char* EinvMethodName(std::int32_t method);
// The method of a name (exact); false for any other text.
bool EinvMethodOf(const std::string& name, std::int32_t& method);

class cEINVFIELD {
public:
    // Methods from a method code: one character per print action, the
    // first for action 0: 'N' the tax-signing spooler (-1), 'X' not sent,
    // a digit that method, any other character method 0.
    cEINVFIELD(const std::string& email, const std::string& code);
    cEINVFIELD(const std::string& email, const char* code)
        : cEINVFIELD(email, std::string(code ? code : ""))
    {
    }
    // No methods, or only action 0 -> -1 when first_to_spooler is set.
    cEINVFIELD(const std::string& email, bool first_to_spooler);

    // Changes an existing mapping by a method code: 'N' sets -1, 'X'
    // removes the entry, other characters set their method; actions past
    // the code's end keep theirs.
    static void ApplyAdditional(cEINVFIELD& mapping, const std::string& code);

    // The stored method code (ORVIK_EMAIL.EMETHOD): one character per
    // action from 0 up to the highest with a method, 'X' for none, 'N' for
    // -1, the digit of methods 0 to 5; "" without methods.
    static std::string MethodCode(const std::map<std::uint32_t, std::int32_t>& methods);
    // The method code of the older column APGROUP, where bit n set sent
    // action n to the tax-signing spooler: 'N' or 'X' for bits 0 to 30, the
    // trailing 'X's cut ("" for no bit).
    static std::string MethodCodeOfApGroup(std::int32_t apgroup);

    std::string Email;
    // Print-action index -> send method; an action without an entry is not
    // sent.
    std::map<std::uint32_t, std::int32_t> Methods;
};
