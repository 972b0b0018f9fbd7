// orvikcpy: the background-jobs program ("Orvikcpy.Exe"): output delivery,
// folder moves, scheduled commands and users' stored queries.
#include "jobs/mainform.h"

int main()
{
    return RunOrvikcpy();
}
