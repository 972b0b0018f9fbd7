// A list of single-byte texts as the class library's string list: lines of
// "name=value" settings, sorted name sets, texts loaded from and saved to
// files with CR LF line ends.
#pragma once

#include <string>
#include <vector>

namespace platform {

class TStringList {
public:
    enum Duplicates { dupAccept, dupIgnore, dupError };

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    std::string& operator[](int i) { return items_.at(static_cast<std::size_t>(i)); }
    const std::vector<std::string>& Items() const { return items_; }

    // Sorted lists keep their order on Add (comparison by AnsiCompareText,
    // or AnsiCompareStr when case-sensitive); Duplicates applies to them.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    void SetDuplicates(Duplicates d) { dups_ = d; }
    void SetCaseSensitive(bool cs);

    // The index of the new item; -1 when a sorted list ignored a duplicate.
    // A dupError list throws std::runtime_error("Duplicates not allowed").
    int Add(const std::string& s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear() { items_.clear(); }
    int IndexOf(const std::string& s) const;
    // Binary search of a sorted list; true and the index when found, else
    // false and the index where it would go.
    bool Find(const std::string& s, int& index) const;

    // "name=value" access; names compared without case.
    std::string Names(int i) const;
    std::string ValueFromIndex(int i) const;
    int IndexOfName(const std::string& name) const;
    std::string Values(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);

    // Lines joined with CR LF (each line ended, as the class library does);
    // setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(const std::string& text);
    // Comma text: items separated by ",", quoted when they hold blanks,
    // commas or quotes.
    std::string CommaText() const;

    // File names are 1253 text.
    bool LoadFromFile(const std::string& name);
    bool SaveToFile(const std::string& name) const;

private:
    int compare(const std::string& a, const std::string& b) const;
    void sort();

    std::vector<std::string> items_;
    bool sorted_ = false;
    bool case_sensitive_ = false;
    Duplicates dups_ = dupIgnore;
};

} // namespace platform
