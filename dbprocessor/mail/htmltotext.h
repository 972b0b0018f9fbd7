// The plain-text copy of an HTML e-mail body: a single pass over the bytes
// that drops tags, keeps the text between them, folds white space, breaks
// lines at a few block tags and leaves out the content of script-like
// elements. It decodes no character entities and knows no encoding: bytes
// of 128 and above pass as they are, so UTF-8 text stays UTF-8.
#pragma once

#include <string>

// Fills text (replaced) from html, read up to its first NUL byte:
// - Text before the start tag "body" is dropped; an end tag "body" changes
//   nothing.
// - Runs of blanks, TABs, CRs and LFs become one blank; none at the start
//   of the text or right after a line break.
// - "br" gives CR LF; "h1".."h6", "p", "table" and "tr" give CR LF, two for
//   an end tag.
// - The content of "script", "noscript", "style" and "object" is dropped,
//   up to the next tag; text after their end tag is kept.
// - A tag name ends at a blank or "/"; tag names are compared without
//   regard to case; attributes are not read, and a ">" inside one ends the
//   tag. An unclosed "<" swallows the rest.
// The text is not trimmed at the end.
void HtmlToText(const std::string& html, std::string& text);
