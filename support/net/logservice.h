// The client side of the local log-message service: AppendToTcpLog posts
// the lines of a program's log queue one by one, QueryLog fetches the lines
// logged after a sequence number. Neither logs anything: a failure of the
// log channel must not make log lines of its own.
#pragma once

#include "platform/base/stringlist.h"
#include "platform/proc/sync.h"

#include <string>
#include <vector>

// Posts the queue's lines in order to "http://localhost:PORT/msg/AddLog",
// removing each line once the service accepted it. The lock is held for
// the whole run (it must allow nested holds). True when the queue was
// emptied; false when the service cannot be reached or refused a line,
// which then stays first in the queue. An empty program name or a port of 0
// or less drops the whole queue and answers true.
bool AppendToTcpLog(const std::string& app, int port, platform::TCriticalSection* lock,
                    std::vector<std::string>& queue);

// Asks "http://localhost:PORT/msg/QueryLog" for the lines after lastseq;
// true when an answer arrived, and the list then holds its lines (the first
// the newest sequence number).
bool QueryLog(const std::string& app, int port, int lastseq, platform::TStringList* list);
