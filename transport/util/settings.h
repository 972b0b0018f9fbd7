// The library's own settings, read from HKEY_LOCAL_MACHINE
// "SOFTWARE\Tesk Marlov\Encoded Transport" at the start of each exchange.
// Every value is optional; a missing key gives the defaults, which talk to
// the existing spooler servers as they always did (plain TCP).
//
//   "UseTLS"          REG_DWORD  1: every connection runs TLS and checks the
//                                server's certificate and name (default 0)
//   "TLSCAFile"       REG_SZ     the authorities to trust, a PEM file
//                                (default: the system's own)
//   "MaxAnswerSize"   REG_DWORD  the largest answer body accepted, also
//                                after decompression, in bytes
//                                (default 256 MiB)
//   "ExchangeTimeout" REG_DWORD  milliseconds one whole exchange may take,
//                                connection, request and answer together
//                                (default 900000)
//   "ToolTimeout"     REG_DWORD  milliseconds the binding tool may run
//                                (default 120000)
#pragma once

#include <cstdint>
#include <string>

namespace encdec {

inline constexpr const char* TRANSPORT_SETTINGS_KEY = "SOFTWARE\\Tesk Marlov\\Encoded Transport";
inline constexpr std::uint32_t DEFAULT_MAX_ANSWER = 256u * 1024u * 1024u;
inline constexpr std::uint32_t DEFAULT_EXCHANGE_TIMEOUT_MS = 900000;
inline constexpr std::uint32_t DEFAULT_TOOL_TIMEOUT_MS = 120000;

struct TTransportSettings {
    bool UseTLS = false;
    std::string TLSCAFile;
    std::uint32_t MaxAnswerSize = DEFAULT_MAX_ANSWER;
    std::uint32_t ExchangeTimeoutMs = DEFAULT_EXCHANGE_TIMEOUT_MS;
    std::uint32_t ToolTimeoutMs = DEFAULT_TOOL_TIMEOUT_MS;
};

// The settings as they stand now.
TTransportSettings ReadTransportSettings();

} // namespace encdec
