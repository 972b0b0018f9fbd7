// Date folders: the folders named "yyyymmdd" in which parse folders and
// archive catalogs keep each day's files.
#pragma once

#include <string>

// "yyyymmdd" of the local date now.
std::string TodayFolderName();

// True for a name of exactly 8 digits.
bool IsDateFolderName(const std::string& name);
