#include "control/definitions/actionhook.h"

namespace {

cEDITPRINTACTION& Editor()
{
    static cEDITPRINTACTION editor;
    return editor;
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
