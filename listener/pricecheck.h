// The price check of a shop's price-checker terminal: the scanned code of
// a "BARCODE <code>" line is looked up in the point-of-sale database (the
// database definition "ShelfProbe", table PLU) and answered with text
// lines in code page 1253: the code, the item's description and its price,
// with the weight or the quantity and the amount for scale and quantity
// codes.
#pragma once

#include "listener/protocol.h"

#include <cstdint>
#include <string>

// Builds the reply text for the line; always status 0 (every outcome is a
// text). The item number reaches the database as a bound parameter.
std::int32_t PriceCheck(cCLIENT& client, const std::string& line, std::string& reply);
