// A stand-in for the maker's parser library in the tests: its scrambling
// routine under its exported name. It scrambles by adding the key's bytes,
// and answers with nothing for the key "NO-ANSWER-KEY-16", so that tests
// see both answers the library may give.
#include <cstdlib>
#include <cstring>

extern "C" {

void* TeskMemHide(const void* buffer, int size, const char* key) __asm__("_TeskMemHide")
    __attribute__((visibility("default")));

void* TeskMemHide(const void* buffer, int size, const char* key)
{
    if (!buffer || size <= 0 || !key || std::strcmp(key, "NO-ANSWER-KEY-16") == 0)
        return nullptr;
    auto* out = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
    const auto* in = static_cast<const unsigned char*>(buffer);
    const std::size_t key_length = std::strlen(key);
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(in[i] + (key_length ? key[i % key_length] : 0));
    return out;
}

}
