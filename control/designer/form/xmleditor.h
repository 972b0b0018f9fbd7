// The XML form editor's state without its window: the form file, its page
// and grid, and whether there are unsaved changes. The window (TSelXMLForm)
// shows it; the two views change the page through it.
#pragma once

#include "control/designer/form/formedit.h"

#include <functional>
#include <string>

class cXMLFORMEDITOR {
public:
    cXMLFORMEDITOR();

    // The editor's inputs, set by the opener.
    std::string FormFile;  // full path; empty when none is chosen yet
    std::string SampleFile;
    std::string FormFont;  // the print action's font text

    cXMLPAGEDATA Page;
    PageTransform Transform;

    // Shows a message to the operator (a message box in the window).
    std::function<void(const std::string&)> ShowMessage;
    // Asks for a file to save to; false when the operator cancels.
    std::function<bool(std::string& path)> AskSavePath;

    // The views changed fields faster than the list follows: the list is
    // rebuilt when the gesture ends.
    bool ListStale = false;

    bool Modified() const { return modified_; }
    void FlagChanged() { modified_ = true; }
    void SetSaveEnabled(bool on) { modified_ = on; }

    // Empties the page and reads FormFile into it (a missing or broken file
    // gives an empty page); no unsaved changes afterwards.
    void LoadFormFile();
    // On each showing: reads the form from disk unless there are unsaved
    // changes of the same file from an earlier showing, which are kept.
    void Show();

    // Writes the page to FormFile after a backup of the old file. A failed
    // backup is reported and does not stop the save; a failed save is
    // reported and keeps the changes unsaved.
    bool SaveXmlForm();
    // "Save": asks for a name when there is none yet.
    bool Save();
    // "Save As".
    bool SaveAs();

    enum class cANSWER { Yes, No, Cancel };
    // Whether the window may close; with unsaved changes ask() is called:
    // Cancel stays open, Yes saves and stays open when that fails.
    bool CanClose(const std::function<cANSWER()>& ask);

private:
    void Message(const std::string& text) const;

    bool modified_ = false;
    std::string loaded_file_;
    bool loaded_ = false;
};
