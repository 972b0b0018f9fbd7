/*
 * Turns a database field of the current row into a Variant, and numbers such as 20240305 and 91503
 * into one date and time. The dataset form of GetDateTime reads both values through GetField, so a
 * missing field arrives as an empty variant and a database NULL as a null one, and the other form
 * skips both alike.
 */
#include "transport/util/fields.h"

#include "platform/db/db.h"

namespace encdec {

Variant GetField(platform::TADOQuery* dataset, const Variant& field)
{
    if (!dataset)
        return {};
    try {
        if (!dataset->Active() || dataset->Eof())
            return {};
        platform::TField* f = nullptr;
        if (field.IsText()) {
            f = dataset->FindField(field.AsString());
        } else {
            std::int64_t index = 0;
            // The range is tested on the 64-bit number, so the cast to int below cannot turn a
            // huge index into a valid one.
            if (!field.ToInteger(index) || index < 0 || index >= dataset->FieldCount())
                return {};
            f = &dataset->Fields(static_cast<int>(index));
        }
        if (!f)
            return {};
        // Tested before the type, so a NULL keeps its own kind and is not read as a number or
        // text.
        if (f->IsNull())
            return Variant::MakeNull();
        switch (f->DataType()) {
        case platform::ftInteger:
        case platform::ftLargeint:
            return Variant(static_cast<long long>(f->AsLargeInt()));
        case platform::ftFloat:
            return Variant(f->AsFloat());
        case platform::ftDateTime:
            return Variant::MakeDateTime(f->AsDateTime());
        default:
            return Variant(f->AsString());
        }
    } catch (...) {
        return {};
    }
}

platform::TDateTime GetDateTime(const Variant& date, const Variant& time)
{
    platform::TDateTime result = 0;
    std::int64_t n = 0;
    if (!date.IsEmpty() && !date.IsNull()) {
        if (!date.ToInteger(n))
            return result;
        if (n != 0) {
            platform::SYSTEMTIME st{};
            // 20240305 gives 2024, then 305 / 100 = 3, then 5.
            st.wYear = static_cast<platform::WORD>(n / 10000);
            st.wMonth = static_cast<platform::WORD>((n % 10000) / 100);
            st.wDay = static_cast<platform::WORD>(n % 100);
            platform::TDateTime d = 0;
            // The parts above were cut to 16 bits, so n itself is tested for the range of years.
            if (n < 0 || n / 10000 > 9999 || !platform::SystemTimeToDateTime(st, d))
                return result;
            result = d;
        }
    }
    if (!time.IsEmpty() && !time.IsNull()) {
        if (!time.ToInteger(n))
            return result;
        if (n != 0) {
            const std::int64_t h = n / 10000, m = (n % 10000) / 100, s = n % 100;
            if (n < 0 || h > 23 || m > 59 || s > 59)
                return result;
            // A whole day is 1.0, so 120000 adds 43200 / 86400 = 0.5.
            result += (h * 3600 + m * 60 + s) / 86400.0;
        }
    }
    return result;
}

platform::TDateTime GetDateTime(platform::TADOQuery* dataset, const Variant& date_field,
                                const Variant& time_field)
{
    return GetDateTime(GetField(dataset, date_field), GetField(dataset, time_field));
}

} // namespace encdec
