#include "support/settings/einvfield.h"

namespace {

std::int32_t MethodOf(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace

// On an empty mapping the additional code's 'X' has nothing to remove.
cEINVFIELD::cEINVFIELD(const std::string& email, const std::string& code) : Email(email)
{
    ApplyAdditional(*this, code);
}

cEINVFIELD::cEINVFIELD(const std::string& email, bool first_to_spooler) : Email(email)
{
    if (first_to_spooler)
        Methods[0] = EINV_LEVYSPOOLER;
}

void cEINVFIELD::ApplyAdditional(cEINVFIELD& mapping, const std::string& code)
{
    for (std::uint32_t k = 0; k < code.size(); ++k) {
        const char c = code[k];
        if (c == 'N')
            mapping.Methods[k] = EINV_LEVYSPOOLER;
        else if (c == 'X')
            mapping.Methods.erase(k);
        else
            mapping.Methods[k] = MethodOf(c);
    }
}
