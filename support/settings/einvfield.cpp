/*
 * Translates between send methods and their display names, and between method codes and the map
 * from print action to method. The constructor taking a code hands it to ApplyAdditional on an
 * empty map, so new mappings and changes to existing ones read codes by the same rules. An action
 * that is not sent has no map entry but shows as 'X' in a code.
 */
#include "support/settings/einvfield.h"

namespace {

std::int32_t MethodOf(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

const char* const kMethodNames[] = {"HIGH (Email)", "Low (EINV)", "Single files",
                                    "S/F Original filename", "Low (ZIP)", "WEB High"};

} // namespace

const char* EinvMethodName(std::int32_t method)
{
    if (method == EINV_LEVYSPOOLER)
        return "LevySpooler";
    if (method >= EINV_HIGH_EMAIL && method <= EINV_WEB_HIGH)
        return kMethodNames[method];
    return "";
}

bool EinvMethodOf(const std::string& name, std::int32_t& method)
{
    for (std::int32_t m = EINV_LEVYSPOOLER; m <= EINV_WEB_HIGH; ++m)
        if (name == EinvMethodName(m)) {
            method = m;
            return true;
        }
    return false;
}

std::string cEINVFIELD::MethodCode(const std::map<std::uint32_t, std::int32_t>& methods)
{
    if (methods.empty())
        return std::string();
    // The map is sorted, so its last key sets the length: {0: -1, 3: 2} gives "NXX2". An empty map
    // has no last key, hence the return above.
    std::string code(methods.rbegin()->first + 1, 'X');
    for (const auto& [action, method] : methods) {
        if (method == EINV_LEVYSPOOLER)
            code[action] = 'N';
        else if (method >= 0 && method <= 9)
            code[action] = static_cast<char>('0' + method);
    }
    return code;
}

std::string cEINVFIELD::MethodCodeOfApGroup(std::int32_t apgroup)
{
    std::string code;
    for (int bit = 0; bit <= 30; ++bit)
        code += (static_cast<std::uint32_t>(apgroup) >> bit) & 1u ? 'N' : 'X';
    // For apgroup 5 this leaves "NXN". Without an 'N' the search gives npos, and npos + 1 wraps to
    // 0, so everything is erased.
    code.erase(code.find_last_not_of('X') + 1);
    return code;
}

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
