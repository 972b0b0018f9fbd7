/*
 * Tries to create the named mutex and, for a restart only, tries again while another process still
 * holds the name.
 */
#include "control/app/singleinstance.h"

platform::DWORD ClaimSingleInstance(platform::NamedMutex& mutex, const std::string& name, bool restart,
                                    const std::function<void(platform::DWORD)>& sleep)
{
    int budget = 0;
    if (restart) {
        budget = 10;
        sleep(2000);
    }
    for (;;) {
        const platform::DWORD error = mutex.Create(name);
        if (error != platform::ERROR_ALREADY_EXISTS)
            return error;
        mutex.Close();
        // Without restart the budget drops from 0 to -1, so the first refusal is final.
        if (--budget <= 0)
            return platform::ERROR_ALREADY_EXISTS;
        sleep(1000);
    }
}
