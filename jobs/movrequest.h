// Folder move requests (".mov"): text files that any application or
// operator drops into the log folder to have the whole content of one
// folder moved into another.
//
// Lines of name=value text in code page 1253; "Source" names the folder
// whose content moves, "Destination" the folder that receives it. Names
// are matched without regard to case; the value is everything after the
// first "=" of the first line with that name; other lines are ignored.
#pragma once

#include "platform/base/stringlist.h"

#include <string>

struct cMOVREQUEST {
    std::string Source;
    std::string Destination;

    // A request is carried out only when both are given.
    bool Complete() const { return !Source.empty() && !Destination.empty(); }
};

cMOVREQUEST ReadMovRequest(const platform::TStringList& lines);
