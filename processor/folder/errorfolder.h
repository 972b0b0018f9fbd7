// The "error" folder of a spool folder: where a document goes that can
// never be handled as it is, out of the way of the collection (which looks
// at the spool folder's own files only), for someone to look at.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <vector>

// What became of one file of a document.
struct cERRORMOVE {
    std::string File;       // where it was
    platform::DWORD Error;  // ERROR_SUCCESS when it is now in the folder
};

// The "error" folder beside a working file.
std::string ErrorFolderOf(const std::string& working);

// Moves a working file and, when there is one, its raw companion into the
// "error" folder beside them (made when missing), replacing files of the
// same names there. One entry per file that existed, working file first.
std::vector<cERRORMOVE> MoveIntoErrorFolder(const std::string& working);
