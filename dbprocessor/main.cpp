// orvikdb: the database processor ("Orvikdb.Exe").
#include "dbprocessor/app/mainform.h"

int main()
{
    return RunDbProcessor();
}
