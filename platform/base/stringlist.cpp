/*
 * Holds texts in one vector, in order of arrival or, when the sorted flag is set, at the place a
 * binary search gives. Add and IndexOf share that search, and it relies on the order that compare
 * defines, so a change of the comparison sorts the items again. The "name=value" methods scan from
 * the start instead, since a name is only part of an item. File loading and saving pass through
 * SetText and Text, with TMemoryStream doing the reading and writing.
 */
#include "platform/base/stringlist.h"

#include "platform/base/memstream.h"
#include "platform/base/text.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

int TStringList::compare(const std::string& a, const std::string& b) const
{
    return case_sensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringList::sort()
{
    // Stable, so texts that compare equal, such as "abc" and "ABC" without case, keep their
    // earlier order.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
}

void TStringList::SetSorted(bool sorted)
{
    // Sorts only on the change from unsorted to sorted. Switching the flag off leaves the items as
    // they stand.
    if (sorted && !sorted_) {
        sorted_ = true;
        sort();
    }
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool cs)
{
    // Set before the sort, because compare reads it.
    case_sensitive_ = cs;
    if (sorted_)
        sort();
}

// Needs items already ordered by compare. When nothing matches, lo ends at the first greater item:
// looking for "b" in "a", "c" gives index 1, where Add inserts it.
bool TStringList::Find(const std::string& s, int& index) const
{
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = compare(items_[static_cast<std::size_t>(mid)], s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With hi now at mid - 1, this ends the loop with mid as the index. When
                // duplicates are accepted the search goes on to the left instead: "b" in "a", "b",
                // "b", "c" gives 1, the first of the equals.
                if (dups_ != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TStringList::Add(const std::string& s)
{
    if (!sorted_) {
        items_.push_back(s);
        return Count() - 1;
    }
    int index;
    if (Find(s, index)) {
        if (dups_ == dupIgnore)
            return -1;
        if (dups_ == dupError)
            throw std::runtime_error("Duplicates not allowed");
    }
    items_.insert(items_.begin() + index, s);
    return index;
}

void TStringList::Insert(int index, const std::string& s)
{
    // An index below 0 inserts at the front, one above the count appends.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, s);
}

void TStringList::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& s) const
{
    if (sorted_) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (compare(items_[static_cast<std::size_t>(i)], s) == 0)
            return i;
    return -1;
}

std::string TStringList::Names(int i) const
{
    const std::string& s = items_.at(static_cast<std::size_t>(i));
    // The first "=" divides, so "a=b=c" has the name "a" and the value "b=c". An item without "="
    // has an empty name.
    auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int i) const
{
    const std::string& s = items_.at(static_cast<std::size_t>(i));
    auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int TStringList::IndexOfName(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = items_[static_cast<std::size_t>(i)];
        auto eq = s.find('=');
        if (eq != std::string::npos && AnsiCompareText(std::string_view(s).substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

std::string TStringList::Values(const std::string& name) const
{
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(const std::string& name, const std::string& value)
{
    int i = IndexOfName(name);
    // An empty value removes the first item of that name, or does nothing when there is none;
    // "name=" is not stored.
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
    } else if (i < 0) {
        Add(name + "=" + value);
    } else {
        items_[static_cast<std::size_t>(i)] = name + "=" + value;
    }
}

std::string TStringList::Text() const
{
    std::string out;
    for (const auto& s : items_) {
        out += s;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(const std::string& text)
{
    items_.clear();
    std::size_t i = 0;
    const std::size_t n = text.size();
    // "a\r\n\r\nb" gives "a", "" and "b". A line end at the very end adds no empty item, as the
    // loop stops there. Lines go through Add, so a sorted list reorders them and applies its rule
    // for duplicates.
    while (i < n) {
        std::size_t j = i;
        while (j < n && text[j] != '\r' && text[j] != '\n')
            ++j;
        Add(text.substr(i, j - i));
        if (j < n && text[j] == '\r')
            ++j;
        if (j < n && text[j] == '\n')
            ++j;
        i = j;
    }
}

std::string TStringList::CommaText() const
{
    std::string out;
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const std::string& s = items_[k];
        if (k)
            out += ',';
        bool quote = s.empty() ? false : s.find_first_of(" ,\"") != std::string::npos;
        // Taken as unsigned, or Greek bytes from 0x80 up could count as negative and be quoted as
        // controls.
        for (unsigned char c : s)
            if (c < ' ')
                quote = true;
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            // A quote inside is doubled: x"y is written as "x""y".
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

bool TStringList::LoadFromFile(const std::string& name)
{
    TMemoryStream ms;
    if (!ms.LoadFromFile(name))
        return false;
    // Reached only after a whole read, so a failed load keeps the present items.
    SetText(ms.AsString());
    return true;
}

bool TStringList::SaveToFile(const std::string& name) const
{
    TMemoryStream ms;
    std::string t = Text();
    ms.Write(t.data(), static_cast<std::int64_t>(t.size()));
    return ms.SaveToFile(name);
}

} // namespace platform
