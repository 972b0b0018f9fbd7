// What the barcode library is given: the texts of its settings (rotation,
// fonts, numbers) and the data of a symbol in any symbology it offers.
// Whatever the text, a setting reads as what it says, a symbol takes its
// data or names a character of it that it refuses, and the digit groups of
// binary frames read back into the frame's bytes.
//
// Input: one byte that picks the reader, then its bytes:
//   0  a settings text
//   1  a symbol's data: one byte for the symbology (its place in the
//      setup dialog's list) and one for drawing it, then the data (1253)
//   2  a frame's bytes
#include "barcode/mrv.h"
#include "barcode/payload.h"
#include "barcode/symbol.h"
#include "barcode/symbology.h"
#include "platform/base/text.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

namespace {

bool Trimmed(const std::string& text)
{
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

void Setting(const std::string& text)
{
    const cFONTSPEC parsed = ParseFontSpec(text);
    fuzzutil::Check(!parsed.has_name || (!parsed.name.empty() && Trimmed(parsed.name)), "a trimmed font name");
    fuzzutil::Check(parsed.name.find(',') == std::string::npos, "the name ends at its comma");
    const cTEXTFONT font = FontFromSetting(text);
    fuzzutil::Check(!font.Face.empty() && font.Size > 0, "a font to draw with");
    ParseRotation(text);
    LeadingNumber(text);
}

void Symbol(const std::string& bytes)
{
    if (bytes.size() < 2)
        return;
    const std::vector<cSYMBOLOGY>& list = Symbologies();
    cMRV settings;
    settings.symbology = list[static_cast<unsigned char>(bytes[0]) % list.size()].number;
    settings.show_text = bytes[1] & 1;
    settings.show_comment = bytes[1] & 2;
    const std::string data = bytes.substr(2);
    cBARCODE symbol(settings);
    fuzzutil::Check(symbol.Valid(), "every listed symbology");
    const int result = symbol.SetMessageChecked(data);
    if (result == -1) {
        fuzzutil::Check(!symbol.Error().empty(), "a refusal says why");
        return;
    }
    if (result > 0) {
        bool named = false;
        for (const char c : data)
            named = named || platform::Cp1253ToUnicode(static_cast<unsigned char>(c)) == result;
        fuzzutil::Check(named, "the refused character is one of the data");
        return;
    }
    if (bytes[1] & 4) {
        cPICTURE picture;
        symbol.MakePicture({"comment"}, picture);
    }
}

void Frame(const std::string& bytes)
{
    const std::string text = EncodeDigitGroups(bytes);
    fuzzutil::Check(text.size() == 8 + 16 * ((bytes.size() + 2) / 3), "8 + 16 characters per three bytes");
    const auto group = [&](std::size_t at) {
        fuzzutil::Check(text.compare(at, 2, "~7") == 0, "a group begins with ~7");
        return std::stoi(text.substr(at + 2, 6));
    };
    fuzzutil::Check(group(0) == static_cast<int>(bytes.size()), "the frame's byte count");
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t at = 8 + 16 * (i / 3);
        const int low = group(at), high = group(at + 8);
        fuzzutil::Check(low < 0x2000 && high < 0x2000 && ((low >> 12) & 1) == (high & 1), "groups of 13 bits");
        const int v = low | high << 12;
        for (std::size_t k = 0; k < 3 && i + k < bytes.size(); ++k)
            fuzzutil::Check(static_cast<unsigned char>(bytes[i + k]) == ((v >> (8 * k)) & 0xFF),
                            "the groups give the bytes back");
    }
    const int frames = FrameCount(bytes.size(), 7);
    fuzzutil::Check(frames == static_cast<int>((bytes.size() + 6) / 7), "frames of 7 bytes");
    if (frames >= 1 && frames <= kMaxFrames)
        for (int k = 1; k <= frames; ++k) {
            const std::string frame = MakeFrame(bytes, k, frames, 7, false);
            fuzzutil::Check(frame.size() >= 2 && frame.substr(2) == bytes.substr(static_cast<std::size_t>(k - 1) * 7, 7),
                            "a frame holds its piece");
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzutil::RunPicked(data, size, {Setting, Symbol, Frame});
}
