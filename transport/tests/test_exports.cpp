// The library as the spooler products use it: linked by its exported,
// namespace-qualified names. Only the namespace encdec leaves it.
#include "transport/records/papersize.h"
#include "transport/util/split.h"
#include "transport/wire/header.h"
#include "transport/wire/scramble.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(Exports, CalledThroughTheSharedLibrary)
{
    std::deque<std::string> pieces;
    encdec::split("a;;b", ";", pieces, 0);
    EXPECT_EQ(pieces.size(), 2u);
    EXPECT_EQ(encdec::GetPaperSizeString(9, true, 0, 0), "a4");
    encdec::TCommHeader header;
    header.SetCommand("RCMD");
    EXPECT_EQ(encdec::TCommHeader(header.GetData(), 256).Command(), "RCMD");
    const unsigned char body[] = {1, 2, 3};
    const auto frame = encdec::encrypt_buffer(3, body, 256, {}, {});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 3u + 256 + 2);
}

TEST(Exports, OnlyTheNamespaceIsVisible)
{
    void* lib = dlopen("libzencdec.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << "the test links the library";
    // encdec::ip2long(std::string const&)
    EXPECT_NE(dlsym(lib, "_ZN6encdec7ip2longERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"), nullptr);
    // A helper of the support library inside it stays hidden: whoever
    // answers for the name, it is not this library.
    if (void* helper = dlsym(lib, "_Z10LeadingIntRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE")) {
        Dl_info info{};
        ASSERT_NE(dladdr(helper, &info), 0);
        EXPECT_EQ(std::string(info.dli_fname).find("libzencdec.so"), std::string::npos) << info.dli_fname;
    }
    dlclose(lib);
}
