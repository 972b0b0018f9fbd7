// orvikdb: the database processor ("Orvikdb.Exe").
#include "dbprocessor/mainform.h"

int main()
{
    return RunDbProcessor();
}
