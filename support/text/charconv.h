// Conversions between the system's single-byte text (code page 1253 unless
// the caller names another), UTF-16 wide text and UTF-8: the one place where
// text changes its encoding at the edges of the system.
#pragma once

#include <string>

// Inputs are zero-terminated: a text holding a NUL converts up to it.

// Code page 1253.
void AssignWideFromAnsi(std::u16string& wide, const char* text);
void AssignWideFromAnsi(std::u16string& wide, const std::string& text);
std::u16string WideFromAnsi(const char* text);
std::u16string WideFromAnsi(const std::string& text);
std::string WideToAnsi(const std::u16string& wide);

// Code page chosen by the caller. The filling forms assign their output
// only on success and answer false (with the last error set) on failure;
// the returning forms give an empty text on failure.
bool CodePageToWide(const std::string& text, unsigned codepage, std::u16string& out);
std::u16string CodePageToWide(const std::string& text, unsigned codepage);
bool WideToCodePage(const std::u16string& wide, unsigned codepage, std::string& out);
std::string WideToCodePage(const std::u16string& wide, unsigned codepage);
bool Utf8ToCodePage(const std::string& utf8, unsigned codepage, std::string& out);
std::string Utf8ToCodePage(const std::string& utf8, unsigned codepage);
bool CodePageToUtf8(const std::string& text, unsigned codepage, std::string& out);
std::string CodePageToUtf8(const std::string& text, unsigned codepage);
std::u16string Utf8ToWide(const std::string& utf8);

std::u16string JoinWideText(const std::u16string& first, const char16_t* second);
