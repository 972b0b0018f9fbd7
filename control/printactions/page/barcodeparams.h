// The Code 39 and Code 128 parameter dialogs' contents (TBarcode39Form,
// TCode128Form): a placement text shown in the dialog's inputs, and the
// text the inputs give back. The prepend and append texts of Code 39
// cannot hold ";", the separator of the stored text.
#pragma once

#include <string>

// "Data Barcode 39 parameters": use flag, X and Y (1/10 mm), deviation
// (degrees), prepend, append and the font text.
struct cBAR39PARAMS {
    bool Use = false;
    std::string X, Y, Deviation, Prepend, Append, Font;

    // SetParams: the text read as a Code 39 placement; X and Y in decimal,
    // the deviation with six decimals.
    void Set(const std::string& text);
    // GetParams: "1" or "0", then each input's text as typed, ";" between.
    std::string Get() const;
    // Whether OK may close the dialog; message: why not.
    bool Acceptable(std::string& message) const;
};

// "Id Barcode code128 parameters": use flag, X and Y (1/10 mm), minimum
// width (mm) and the font text.
struct cBAR128PARAMS {
    bool Use = false;
    std::string X, Y, MinWidth, Font;

    void Set(const std::string& text);
    // "1" or "0", then each input's text trimmed of surrounding blanks.
    std::string Get() const;
};
