// The paper sizes a print action can ask for: the printer driver's paper
// codes (DMPAPER values) with the description shown to the operator.
#pragma once

#include <map>
#include <string>

// Read-only once constructed; iterates in ascending code order.
class cPAPER {
public:
    using Map = std::map<int, std::string>;

    cPAPER();

    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }
    std::size_t size() const { return map_.size(); }
    // The description of a code, or null when the table has none.
    const std::string* Find(int code) const;

private:
    Map map_;
};
