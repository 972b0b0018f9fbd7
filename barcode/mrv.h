// cMRV: one set of barcode settings, read from a registry key under
// HKEY_LOCAL_MACHINE. Callers name the key (a print action's own key, or the
// tax-signing spooler's default and fixed set-up keys); every field has a
// default that the registry value, when present and of the right type,
// replaces.
#pragma once

#include <cstdint>
#include <string>

// The default settings key of the library (the tax-signing spooler's).
inline constexpr const char* kMrvDefaultKey = "SOFTWARE\\Tesk Marlov\\LevySpooler\\Lead";
// The fixed set-up keys: this prefix followed by a number.
inline constexpr const char* kMrvEsKeyPrefix = "SOFTWARE\\Tesk Marlov\\LevySpooler\\LeadEs\\";

// The registry value names, one per stored field.
namespace mrv {
inline constexpr const char* BarX = "MRV_BarX";
inline constexpr const char* BarY = "MRV_BarY";
inline constexpr const char* BarWidth = "MRV_BarWidth";
inline constexpr const char* Rotate = "MRV_Rotate";
inline constexpr const char* AutoSize = "MRV_AutoSize";
inline constexpr const char* ShowHRText = "MRV_ShowHRText";
inline constexpr const char* FontStr = "MRV_FontStr";
inline constexpr const char* ShowComment = "MRV_ShowComment";
inline constexpr const char* CmtFontStr = "MRV_CmtFontStr";
inline constexpr const char* IEncrypt = "MRV_IEncrypt";
inline constexpr const char* IEncodeGreek = "MRV_IEncodeGreek";
inline constexpr const char* ForceBitmap = "MRV_ForceBitmap";
inline constexpr const char* BorderWidth = "MRV_BorderWidth";
inline constexpr const char* SymbolMarginTop = "MRV_SymbolMarginTop";
inline constexpr const char* SymbolMarginBottom = "MRV_SymbolMarginBottom";
inline constexpr const char* SymbolMarginLeft = "MRV_SymbolMarginLeft";
inline constexpr const char* SymbolMarginRight = "MRV_SymbolMarginRight";
inline constexpr const char* BarHeight = "MRV_BarHeight";
inline constexpr const char* Symbology = "MRV_Symbology";
inline constexpr const char* DataFrameSize = "MRV_DataFrameSize";
inline constexpr const char* DataMatrixModuleSize = "MRV_DataMatrixModuleSize";
inline constexpr const char* Monochrome = "MRV_Monochrome";
inline constexpr const char* Predata = "MRV_Predata";
inline constexpr const char* Metadata = "MRV_Metadata";
inline constexpr const char* OutDir = "MRV_OutDir";
// The key that scrambles binary payloads (16 printable ASCII characters).
inline constexpr const char* ScrambleKey = "MRV_ScrambleKey";
} // namespace mrv

// The scrambling key used when the settings key holds none; the reader of
// the barcodes undoes the scrambling with the same key.
inline constexpr const char* kDefaultScrambleKey = "TeskEncoder/Orvk";

class cMRV {
public:
    // The defaults of every field; the key is the library's default key.
    cMRV();

    // Reads the values of Key. A key that cannot be opened is reported
    // ("Could not open registry key") and leaves the record, loaded flag
    // included, as it was; a value that is missing or of another type keeps
    // its field. Afterwards an empty output folder becomes the temporary
    // folder's "Tesk Encoder" and the record counts as loaded.
    void Load();

    bool loaded = false;
    std::int32_t x = 0;              // 1/10 mm from the device's origin
    std::int32_t y = 0;
    std::int32_t width = 256;        // 1/10 mm; 0 or less: natural size
    double rotation = 0.0;           // degrees; only exactly 90 turns
    bool autosize = true;
    bool show_text = true;
    std::string text_font = "Arial,0,9";
    bool show_comment = false;
    std::string comment_font = "Arial,0,8";
    bool scramble = false;
    bool binary_encode = false;
    bool force_bitmap = false;       // stored and edited only
    bool fixed_setup = false;
    std::int32_t border_width = 0;   // 1/1000 inch
    std::int32_t margin_top = 0;     // 1/1000 inch each
    std::int32_t margin_bottom = 0;
    std::int32_t margin_left = 0;
    std::int32_t margin_right = 0;
    std::int32_t bar_height = 1000;  // 1/1000 inch; 0 or less: the symbology's own
    std::int32_t symbology = 0;
    std::int32_t frame_size = 580;   // payload bytes per frame
    std::int32_t module_size = 20;   // DataMatrix module, 1/1000 inch
    bool monochrome = true;
    std::string key = kMrvDefaultKey;
    std::string prepend;
    std::string append;
    std::string comment;
    std::string out_dir;
    std::string scramble_key = kDefaultScrambleKey;
};

// The fixed set-up of the tax-signing spooler: no text, no comment, no
// scrambling or binary encoding, PDF 417, empty comment and output folder.
void ApplyEsDefaults(cMRV& settings);

// A rotation text as the C library's text-to-double reads it, in the C
// locale: leading blanks skipped, the longest number that starts the text
// ("90,0" is 90), 0 when none does.
double ParseRotation(const std::string& text);

// A font setting "name,bold,size": the parts present, each trimmed.
struct cFONTSPEC {
    bool has_name = false;
    std::string name;
    bool has_bold = false;
    bool bold = false;
    bool has_size = false;
    int size = 0;
};
cFONTSPEC ParseFontSpec(const std::string& text);

// The leading decimal number of a text (after blanks), 0 when none.
std::int32_t LeadingNumber(const std::string& text);
