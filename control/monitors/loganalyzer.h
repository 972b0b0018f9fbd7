// What the "Log Analyzer" window works on: the catalogs of day logs (this
// machine's log folder and the external catalogs the operator added, kept
// in "exloglist.txt"), one day log's parsed lines, the program types it
// holds, the filter by type and words, and the purge of old day logs. The
// window (logform.h) is a thin view over it; the chart and the time count
// are logchart.h.
#pragma once

#include "platform/base/stringlist.h"
#include "platform/base/time.h"

#include <deque>
#include <string>
#include <vector>

// One day-log line: "hh:mm:ss.mmm T message".
struct cLOGINFO {
    cLOGINFO() = default;
    explicit cLOGINFO(const std::string& line);

    std::string TimeText;
    std::string TypeText;
    std::string MessageText;
};

// The label of a line's type in the type list ("D Database process" ...;
// the type itself for any other letter).
std::string TypeLabelOf(const std::string& type);

// The indexes of the lines that pass the filter, in file order: the line's
// whole type is one of the letters (case ignored); with words (the filter
// text split at ";", empty parts ignored: an empty filter filters nothing)
// a line is kept when its message holds one of them (include) or none of
// them (exclude), case ignored.
std::vector<int> FilterLines(const std::deque<cLOGINFO>& lines, const std::string& letters,
                             const std::string& filter_text, bool include);

// A node of the catalog tree.
enum : int {
    ICON_CATALOG = 0,
    ICON_SUBFOLDER = 1,
    ICON_LOGFILE = 2,
};
struct cCATALOGNODE {
    std::string Caption;
    int Icon = ICON_CATALOG;
    std::vector<cCATALOGNODE> Children;
};

struct cLOGTYPE {
    std::string Label;
    bool Checked = true;
};

class cLOGANALYZER {
public:
    // The official catalog is the log folder; the list of external catalogs
    // lies in it.
    explicit cLOGANALYZER(std::string log_folder);

    // Reads "exloglist.txt" when it exists; the error's text, or empty.
    std::string LoadCatalogList();
    // Adds an external catalog (an equal one, case ignored, is kept once)
    // and saves the list; the error's text when it could not be saved (the
    // catalog stays in the list all the same).
    std::string AddCatalog(const std::string& folder);

    // The tree: the official catalog "Orvik (official)" with its day logs
    // ("name (size)", ascending), then every external catalog with its
    // subfolders (each with its logs "name (size bytes)", newest first) and
    // then its own logs.
    std::vector<cCATALOGNODE> Tree() const;
    // The file a log-file node stands for: the root's index, and the
    // captions of the subfolder (empty when directly in the catalog) and of
    // the file node. Empty when the node is no log file.
    std::string FileOfNode(int root, const std::string& subfolder, const std::string& caption) const;

    // Reads a log file: its lines and types; false when it cannot be opened.
    bool Load(const std::string& path);
    // The first letters of the ticked types, joined by blanks.
    std::string CheckedTypesText() const;
    // Applies the filter to the loaded lines (Visible).
    void Filter(const std::string& filter_text, bool include);

    // Deletes the day logs of the log folder and of the external catalogs
    // (and their subfolders) last written on the day or before.
    void Purge(const platform::SYSTEMTIME& day) const;

    const std::string& OfficialCatalog() const { return official_; }
    const std::string& CatalogListPath() const { return list_path_; }

    platform::TStringList Catalogs; // external catalogs, sorted, case ignored
    std::string OpenPath;
    std::deque<cLOGINFO> Lines;
    std::vector<cLOGTYPE> Types;
    std::vector<int> Visible;

private:
    std::string official_;
    std::string list_path_;
};
