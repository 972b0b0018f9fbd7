// The form posts the web browser wrapper intercepts, as text: the posted
// fields decoded into the wrapper's PostedData, the fields of an inner post
// taken back out of it, and whether the browser's own navigation is
// cancelled. Texts are code page 1253.
#pragma once

#include <deque>
#include <string>
#include <string_view>

// The prefix of a posted field whose number the wrapper keeps.
inline constexpr const char* kSubmitPrefix = "XSB";
// The pseudo field that carries the address of a post.
inline constexpr const char* kUrlField = "_TESK_URL_";
// Ends each field in PostedData.
inline constexpr char kFieldEnd = '\x04';

// Reads a posted body (application/x-www-form-urlencoded): the bytes up to
// the first zero byte split at "&" (empty fields vanish); with an address,
// "_TESK_URL_=" and the address first and no posted field that begins with
// "_TESK_URL_=" (in any letter case). Each field is decoded with
// zHTMLDecode and ended with the character 4 in posted. A field beginning
// with "XSB" (any case) sets prefix_number to the number between the prefix
// and the first "=" (0 when that is no number).
void ReadPostedFields(std::string_view body, const std::string* address, std::string& posted, int& prefix_number);

// The fields of PostedData as names and values for an inner post: each
// field split at its first "=" (a field without one has an empty value).
void PostedFieldsOf(const std::string& posted, std::deque<std::string>& names, std::deque<std::string>& values);

// Whether the browser's own navigation is cancelled when the wrapper shows
// no page of its own: a post unless the browser is to post it itself
// (do_def_post without call_inner_post); a navigation without a post when
// do_def_action is off.
bool NavigationCancelled(bool posted, bool do_def_post, bool call_inner_post, bool do_def_action);
