// What the component package reads from the network: a bank's reply
// document, a posted form body, and a page template filled by the page
// producer (replies of inner posts and fetches pass through it).
#include "package/web/pageproducer.h"
#include "package/web/postdata.h"
#include "package/winbank/winbank.h"

#include "fuzz_util.h"

#include <deque>
#include <string>

namespace {

void BankReply(const std::string& bytes)
{
    static TWinbank bank = [] {
        fuzzutil::Scratch(); // the registry under the scratch root
        return TWinbank();
    }();
    const bool read = bank.ReadReply(bytes);
    fuzzutil::Check(read || bank.ErrorCode == 999, "an unreadable reply is error 999");
    if (!read)
        fuzzutil::Check(bank.ReplyTransactionID == 0 && bank.ResponseCode.empty(), "no reply member is left over");
}

void PostedForm(const std::string& bytes)
{
    std::string posted;
    int prefix = 0;
    const std::string address = "https://h/p";
    ReadPostedFields(bytes, &address, posted, prefix);
    fuzzutil::Check(posted.rfind("_TESK_URL_=https://h/p\x04", 0) == 0, "the address comes first");
    std::deque<std::string> names, values;
    PostedFieldsOf(posted, names, values);
    fuzzutil::Check(names.size() == values.size(), "a value for every name");
    fuzzutil::Check(!names.empty() && names[0] == "_TESK_URL_", "the address field comes back first");
}

void PageTemplate(const std::string& bytes)
{
    TPageProducer producer;
    int tags = 0;
    producer.OnHTMLTag = [&](TPageProducer*, TTag, const std::string&, const TTagParams&, std::string& text) {
        text = "[" + std::to_string(++tags) + "]";
    };
    producer.ContentFromString(bytes);
    TPageProducer bare;
    fuzzutil::Check(bare.ContentFromString(bytes).size() <= bytes.size(), "tags without a handler only vanish");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzutil::RunPicked(data, size, {BankReply, PostedForm, PageTemplate});
}
