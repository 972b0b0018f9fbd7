/*
 * Keeps one print action editor and one update request function for the whole program; each is
 * empty until its setter has run, so test it before calling.
 */
#include "control/definitions/actionhook.h"

namespace {

cEDITPRINTACTION& Editor()
{
    // Made on first use, so a setter may run even during static initialisation.
    static cEDITPRINTACTION editor;
    return editor;
}

cUPDATEREQUEST& Request()
{
    static cUPDATEREQUEST request;
    return request;
}

} // namespace

void SetPrintActionEditor(cEDITPRINTACTION edit)
{
    Editor() = std::move(edit);
}

const cEDITPRINTACTION& PrintActionEditor()
{
    return Editor();
}

void SetUpdateRequestEditor(cUPDATEREQUEST run)
{
    Request() = std::move(run);
}

const cUPDATEREQUEST& UpdateRequestEditor()
{
    return Request();
}
