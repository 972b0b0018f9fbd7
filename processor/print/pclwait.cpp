// The PCL pages of a print, while the processor cannot draw PCL text: the
// page composition refuses PCL documents with a log line (the dispatch
// keeps their working files for a later try), so nothing here is drawn.
#include "processor/print/printthread.h"

bool TPrintThread::PclPagesDrawn()
{
    return false;
}

void TPrintThread::pclDataPrint(cPRINTDC&, platform::TFont&, int, const std::vector<cPCLCOMMAND>&) {}
