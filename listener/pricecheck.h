// The price check of a shop's price-checker terminal: the scanned code of
// a "BARCODE <code>" line is looked up in the point-of-sale database (the
// database definition "ShelfProbe", table PLU) and answered with text
// lines in code page 1253: the code, the item's description and its price,
// with the weight or the quantity and the amount for scale and quantity
// codes.
#pragma once

#include "listener/framing.h"

#include <cstdint>
#include <string>

// Builds the reply text for the line; always status 0 (every outcome is a
// text). The item number reaches the database as a bound parameter.
std::int32_t PriceCheck(cCLIENT& client, const std::string& line, std::string& reply);

// What a price checker's line asks for: the scanned code without its
// check digit (blanks around it dropped), the item to look up and, for a
// scale code (21, 26, 27, 29) or a quantity code (22), the weight or
// quantity written after the item's 7 characters.
struct cPRICECODE {
    std::string Code;
    bool Readable = false; // a code of 11 characters or more
    bool Weight = false;
    bool Quantity = false;
    std::string Item;
    int Extra = 0;
};
cPRICECODE ReadPriceCode(const std::string& line);

// The item's number as the database takes it: the item's leading decimal
// number, 0 when it does not begin with one; whole, as the shop's codes
// are.
std::int64_t ItemNumber(const std::string& item);
