// gzip files: unpacking into a plain file and packing a file at the highest
// compression level. Names are wide text.
#pragma once

#include <string>

// True when the whole content was unpacked and written to target (replaced
// when it exists). A file that is not gzip data is copied as it is; a
// damaged one gives false.
bool GunzipFile(const std::u16string& gzip_name, const std::u16string& target);

// True when the gzip file was written whole. The source is opened up to
// three times, a second apart. On false no gzip file is left behind: the
// caller may delete the source only after a success.
bool GzipFile(const std::u16string& source, const std::u16string& gzip_name);
