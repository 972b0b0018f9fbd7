// The folder selection dialog of the configuration editor and the database
// tools.
#pragma once

#include <string>

class QWidget;

namespace desktop {

// Lets the operator choose a folder (file-system folders only, with an edit
// box for the name). A folder given that exists is selected when the
// dialog opens. True with the chosen folder when the operator confirms;
// false, the folder unchanged, when the dialog is cancelled or the chosen
// path has 260 characters or more.
bool BrowseForFolder(QWidget* owner, const std::u16string& title, std::u16string& folder);

} // namespace desktop
