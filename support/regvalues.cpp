/*
 * Hands a log text on to the environment object's LogMessage.
 */
#include "support/regvalues.h"

#include "support/environ.h"

void cREGVALUES::Log(const char* text)
{
    env_.LogMessage(text);
}
