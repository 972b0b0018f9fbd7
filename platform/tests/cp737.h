// Text in the Greek DOS code page 737 made by the C library's converter,
// not by the system's own tables, for fixtures and benchmarks that feed
// captured DOS print files to the code under test.
#pragma once

#include <iconv.h>

#include <string>

// UTF-8 text in code page 737; a character the code page lacks ends the text.
inline std::string Cp737(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP737", "UTF-8");
    std::string in = utf8, out(in.size() * 2, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t left = in.size(), room = out.size();
    iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}
