// A program that only runs: it stands for the control program started
// again with other rights. Ends after a minute at the latest.
#include <unistd.h>

int main()
{
    for (int i = 0; i < 600; ++i)
        usleep(100000);
    return 0;
}
