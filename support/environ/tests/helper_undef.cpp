// Translates the texts given as arguments and exits, so that the
// file of untranslated texts is written at exit.
#include "platform/base/text.h"
#include "support/environ/langdata.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        sLANGDATA data(platform::Utf8ToCp1253(argv[i]), "");
        TranslateLangData(data);
    }
    return 0;
}
