// "Scan folder info" (TScanInfoForm): every folder of the parse folders'
// trees with the number of its counted subfolders and its files. Below a
// parse folder only the date folders ("yyyymmdd") count; below those every
// folder does. Each folder's line follows the lines of its subfolders.
//
// Looking never deletes: an empty stale folder (an earlier day's date
// folder, "unknown", "unread") is listed like any other, and goes only
// when the operator deletes it.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QToolButton;
class QTreeWidget;
class cENVIRON;

struct sMAPINFO {
    int Dirs = 0;
    int Files = 0;
    std::string Folder; // 1253
};

// Walks the folder's tree and appends one line per folder. A folder that
// cannot be listed for another reason than not being there is logged
// ("GetMapInfo: FindFirstFile(%s) error %d") and not listed.
void GetMapInfo(const std::string& folder, std::vector<sMAPINFO>& list, bool top_level,
                const std::function<void(const std::string&)>& log);

// The lines of every document definition's parse folder, in the
// definitions' order.
std::vector<sMAPINFO> ScanFolderMap(const cENVIRON& env);

// What the operator's "Delete" of a listed folder says: empty when it may
// go; "Must be empty to delete!" when the counts shown are not 0; "Can not
// delete current date folder!" for today's date folder ("yyyymmdd").
std::string DeleteRefusal(const std::string& dirs, const std::string& files, const std::string& folder,
                          const std::string& today);

class TScanInfoForm : public QWidget {
public:
    explicit TScanInfoForm(cENVIRON& env, QWidget* parent = nullptr);

    // Show and "Refresh": the list built anew.
    void BitBtnReClick();
    // A double click: the folder opened in the file manager.
    void ListView1DblClick();
    // "Delete" of the pop-up menu: the selected folder, when empty.
    void Delete1Click();

    QTreeWidget* ListView1;
    QToolButton* BitBtnRe;

protected:
    void showEvent(QShowEvent* event) override;

private:
    cENVIRON& env_;
};
