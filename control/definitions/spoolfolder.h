// The spool folder of a document definition: "<spool root>/<number>",
// where the listener writes the jobs captured for it and the processor
// takes them. A definition saved in the windows, and its "Test", make it
// when it is missing, so that a job can be dropped there before the first
// one arrives through the listener.
#pragma once

#include <cstdint>
#include <string>

std::string DefinitionSpoolFolder(const std::string& spool_root, std::int32_t number);

// Makes the definition's spool folder with its missing parents. Empty when
// the folder exists afterwards; otherwise the message that names the folder
// that is missing and why it could not be made.
std::string MakeDefinitionSpoolFolder(const std::string& spool_root, std::int32_t number);
