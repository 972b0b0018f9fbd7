// Field values of a dataset (a query with its current row) as variants, and
// dates and times kept as the numbers YYYYMMDD and HHMMSS.
#pragma once

#include "transport/util/variant.h"

#include "platform/base/time.h"

namespace platform {
class TADOQuery;
}

namespace encdec {

// A text variant selects the field by name (without regard to case), any
// other variant by its 0-based number. The field's value of the current
// row: null for a database NULL, a number, a date and time or a text; an
// empty variant when there is no dataset, no such field, no row or any
// error.
Variant GetField(platform::TADOQuery* dataset, const Variant& field);

// The date number (YYYYMMDD) and the time number (HHMMSS) combined into
// one date and time. Each part counts only when its value is neither empty
// nor null and is a number other than 0; an invalid date or time, or a
// value that is no number, ends the calculation with what was reached so
// far (0 at the start).
platform::TDateTime GetDateTime(const Variant& date, const Variant& time);
// The same with the two values read from the dataset's fields.
platform::TDateTime GetDateTime(platform::TADOQuery* dataset, const Variant& date_field,
                                const Variant& time_field);

} // namespace encdec
