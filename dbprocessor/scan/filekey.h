// The document key in the names of hand-off and document files: the
// numbers that the scan cycle, the filing routines and the signature image
// thread read from a file name.
#pragma once

#include <cstdint>
#include <string>

// The number at position from of a text, read as the C library reads it
// but digits only (a key in a file name never holds a sign): 0 without
// digits, clamped to the largest 32-bit number.
std::int32_t LeadingNumber(const std::string& text, std::size_t from = 0);

// Station and sequence number of a hand-off or document file name (without
// folder): the second "_"-separated token (runs of "_" count as one) is
// "{station}-{seqno}" or "{seqno}" alone, the station then being
// own_station. Numbers are read as the C library reads them: leading digits
// only, 0 when there are none. kvell_0000001234.pdf gives (own, 1234),
// x_12-345_0.dbt gives (12, 345), a name without "_" gives (own, 0).
void GetStationSeqno(const std::string& name, std::int32_t own_station, std::int32_t& station, std::int32_t& seq_no);
