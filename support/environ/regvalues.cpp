/*
 * Passes a settings reader's lines to its environment; the header only forward-declares cENVIRON.
 */
#include "support/environ/regvalues.h"

#include "support/environ/environ.h"

void cREGVALUES::Log(const char* text)
{
    env_.LogMessage(text);
}
