// The fiscal and e-invoice checks of a document, while the processor has
// no signature reader: a check cannot be answered either way, so it
// refuses with an error. The dispatch that asked then leaves the working
// file untouched (its error is in the day log) and meets it again after
// the retry time; no document is dropped, forwarded or printed on a guess.
#include "processor/document/filedata.h"

#include <stdexcept>

namespace {

[[noreturn]] void NotYet(const char* check)
{
    throw std::runtime_error(std::string(check) + ": the fiscal and e-invoice checks are not available yet");
}

} // namespace

bool cFILEDATA::CheckEafdssPcl()
{
    NotYet("cFILEDATA::CheckEafdssPcl");
}

bool cFILEDATA::CheckEafdssText(const cXMLPAGEDATA&)
{
    NotYet("cFILEDATA::CheckEafdssText");
}

bool cFILEDATA::CheckEinvoicePcl(const std::vector<cPCLCOMMAND>&)
{
    NotYet("cFILEDATA::CheckEinvoicePcl");
}

bool cFILEDATA::CheckEinvoiceText(const cXMLPAGEDATA&, std::int32_t)
{
    NotYet("cFILEDATA::CheckEinvoiceText");
}

bool cFILEDATA::FindABtxt()
{
    NotYet("cFILEDATA::FindABtxt");
}
