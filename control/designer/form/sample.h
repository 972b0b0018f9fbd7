// The sample document a form is designed over: a captured print file of the
// print action's document definition, decoded as the processor decodes it
// (escapes removed and the code page converted, or PCL tokens) and split
// into pages of lines.
#pragma once

#include "platform/base/memstream.h"
#include "support/decode/pcl.h"
#include "support/forms/docpages.h"
#include "support/settings/ifkeymap.h"

#include <string>
#include <vector>

// The largest decoded sample that is loaded, in bytes.
constexpr std::int64_t kMaxSampleSize = 2000000;

class cSAMPLEDOC {
public:
    // Decodes the print file with the definition (whose empty escape file
    // becomes generic.esc in program_folder) and splits it into pages.
    // False with the message in error ("Could not read PCL file: ...",
    // "No PCL data!", "Could not remove escapes!", "File size too big
    // (exceeds limit). Can not process!" ...).
    bool Load(const std::string& path, cIFKEYMAP& definition, const std::string& program_folder,
              std::string& error);
    // Splits the decoded text again: with the definition's line-position
    // rules when apply_rules, else the text as captured.
    void Split(const cIFKEYMAP& definition, bool apply_rules);
    // No sample: blank paper.
    void Clear();

    bool IsPcl() const { return !Pcl.empty(); }
    // The pages the views turn through: page ejects for PCL, else pages.
    int PageCount() const;
    // Bytes of decoded text loaded (0 for PCL data).
    std::int64_t DecodedSize() const { return static_cast<std::int64_t>(text_.size()); }

    std::string File;
    TDocPages Pages;
    std::vector<cPCLCOMMAND> Pcl;

private:
    bool LoadClean(const std::string& decoded, std::string& error);

    std::string text_;               // the decoded text
    platform::TMemoryStream stream_; // what Pages point into
    bool apply_rules_ = true;
    const cIFKEYMAP* definition_ = nullptr;
};

// A copy of the definition without its line-position rules: the text shows
// as it was captured.
cIFKEYMAP WithoutLineRules(const cIFKEYMAP& definition);
