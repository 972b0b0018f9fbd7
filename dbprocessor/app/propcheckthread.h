// The idle worker of the database processor: it owns a connection list and
// an empty list of name pairs and does nothing but wait to be stopped, so
// that the program's four worker slots keep their order.
#pragma once

#include "platform/proc/thread.h"
#include "support/database/connections.h"

#include <string>
#include <utility>
#include <vector>

class PropCheckThread : public platform::TThread {
public:
    PropCheckThread() = default;
    ~PropCheckThread() override;

    cCONNECTIONS Connections;
    std::vector<std::pair<std::string, std::string>> Pairs;

protected:
    // Sleeps in steps of 100 ms until asked to terminate.
    void Execute() override;
};
