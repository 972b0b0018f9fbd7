/*
 * Sets LC_ALL and LANG to each row of a table and checks that the locale name and the language
 * identifier drawn from them agree with the row.
 */
#include "platform/proc/userlocale.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(UserLocale, NameAndLanguageIdFromTheEnvironment)
{
    struct Case {
        const char* lc_all;
        const char* lang;
        const char* name;
        const char* id;
    } cases[] = {
        {nullptr, "el_GR.UTF-8", "el-GR", "0408"},
        {"en_US.UTF-8", "el_GR.UTF-8", "en-US", "0409"}, // LC_ALL wins
        {"", "fr_FR@euro", "fr-FR", "040c"},            // an empty LC_ALL counts as unset
        {nullptr, "el_CY.UTF-8", "el-CY", ""},          // a name without an identifier in the table
        {nullptr, "C.UTF-8", "", ""},
        {nullptr, "POSIX", "", ""},
        {nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        // Both variables are set for each row, a null meaning unset, so the locale of the machine
        // running the test can't influence the result.
        EnvVar lc_all("LC_ALL", c.lc_all);
        EnvVar lang("LANG", c.lang);
        EXPECT_EQ(UserLocaleName(), c.name) << (c.lang ? c.lang : "(unset)");
        EXPECT_EQ(UserLanguageId(), c.id) << (c.lang ? c.lang : "(unset)");
    }
}
