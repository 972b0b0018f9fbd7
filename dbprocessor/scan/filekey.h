// The document key in the names of hand-off and document files: the
// numbers that the scan cycle, the filing routines and the signature image
// thread read from a file name, and the note that sends the files of a
// document printed again to the row of its first print.
#pragma once

#include <cstdint>
#include <string>

// The number at position from of a text, read as the C library reads it
// but digits only (a key in a file name never holds a sign): 0 without
// digits, and -1 when the digits name a number beyond the largest 32-bit
// number. No key is negative, so -1 is no key: two such names must not
// meet under one clamped number.
std::int32_t LeadingNumber(const std::string& text, std::size_t from = 0);

// Station and sequence number of a hand-off or document file name (without
// folder): the second "_"-separated token (runs of "_" count as one) is
// "{station}-{seqno}" or "{seqno}" alone, the station then being
// own_station. Numbers are read as the C library reads them: leading digits
// only, 0 when there are none, -1 when they do not fit 32 bits.
// kvell_0000001234.pdf gives (own, 1234), x_12-345_0.dbt gives (12, 345),
// a name without "_" gives (own, 0).
void GetStationSeqno(const std::string& name, std::int32_t own_station, std::int32_t& station, std::int32_t& seq_no);

// Whether a station and sequence number read from a name can key a
// document: a sequence number above 0 and a station of 0 or more.
bool IsDocumentKey(std::int32_t station, std::int32_t seq_no);

// Whether a name begins as the processor's hand-off and document files do:
// "kvell_" or "!orvik_", case ignored.
bool IsHandOffName(const std::string& name);

// The name with the digits that GetStationSeqno reads as its sequence
// number replaced by the new number in ten digits, all else kept:
// !orvik_0000000043_1_0.pdf with 77 gives !orvik_0000000077_1_0.pdf,
// x_12-43_0.pdf gives x_12-0000000077_0.pdf. A name without a key is
// returned as it is.
std::string RekeyedName(const std::string& name, std::int32_t new_seq_no);

// A document printed again with the number of a document already filed
// (its DOCID) takes that row: its files are renamed to the row's number.
// Those of its files that come later (its PDF, its signature) find the
// row through a note, named after the first part of the names and the
// document's own station and number ("!orvik_1-43.reprint") and holding
// the row's sequence number, in a folder of notes beside the database's
// hand-off folder: "{RdbmsTempDir}/reprint/{number}", never among the
// files on their way.
std::string ReprintNoteName(const std::string& prefix, std::int32_t station, std::int32_t seq_no);
std::string ReprintNoteFolder(const std::string& handoff_folder);
// How long a note stays, and then only while a file of its document
// waits in the hand-off folder or its "delay".
constexpr std::int32_t kReprintNoteSeconds = 24 * 3600;
