// The button bar of the sources and update lists windows: the add button
// (its caption given), "Delete", "Save" (the default button), "Cancel" and
// "Reset", left-aligned under the window's page control.
#pragma once

#include <QString>

class QBoxLayout;
class QPushButton;

struct cEDITBAR {
    QPushButton* Add;
    QPushButton* Del;
    QPushButton* Save;
    QPushButton* Cancel;
    QPushButton* Reset;
};

cEDITBAR AddEditBar(QBoxLayout* box, const QString& add_caption);
