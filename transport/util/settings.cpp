/*
 * Fills a settings structure from the registry, starting from the defaults of its type. A value
 * replaces its default just when it passes its own check, so a caller gets a usable structure even
 * when the key cannot be opened.
 */
#include "transport/util/settings.h"

#include "platform/registry/registry.h"

namespace encdec {

TTransportSettings ReadTransportSettings()
{
    TTransportSettings s;
    // Values are set one after another, so an exception midway returns those already read and
    // defaults for the rest.
    try {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(TRANSPORT_SETTINGS_KEY))
            return s;
        if (reg.GetDataType("UseTLS") == platform::rdInteger)
            s.UseTLS = reg.ReadInteger("UseTLS") != 0;
        if (reg.ValueExists("TLSCAFile"))
            s.TLSCAFile = reg.ReadString("TLSCAFile");
        if (reg.GetDataType("MaxAnswerSize") == platform::rdInteger) {
            // Taken as unsigned, so a number with the top bit set counts as large, not negative; 0
            // keeps the default.
            const auto v = static_cast<std::uint32_t>(reg.ReadInteger("MaxAnswerSize"));
            if (v > 0)
                s.MaxAnswerSize = v;
        }
        if (reg.GetDataType("ExchangeTimeout") == platform::rdInteger) {
            const auto v = static_cast<std::uint32_t>(reg.ReadInteger("ExchangeTimeout"));
            if (v > 0)
                s.ExchangeTimeoutMs = v;
        }
        if (reg.GetDataType("ToolTimeout") == platform::rdInteger) {
            const auto v = static_cast<std::uint32_t>(reg.ReadInteger("ToolTimeout"));
            if (v > 0)
                s.ToolTimeoutMs = v;
        }
    } catch (const std::exception&) {
        // A value of the wrong type keeps the default.
    }
    return s;
}

} // namespace encdec
