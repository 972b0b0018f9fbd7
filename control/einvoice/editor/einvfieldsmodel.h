// The model of the "E-Invoice Fields" window (TEInvFieldsForm): the Setup
// page (the e-mail database, the older layouts), the Data page (the grid,
// its save) and the Import/Export page (text files of mappings). It works
// on the field and label maps of the program's cENVIRON, which every
// opening, refresh and save reloads from the e-mail database.
#pragma once

#include "control/einvoice/editor/einvcsv.h"
#include "control/einvoice/editor/einvgrid.h"
#include "control/einvoice/mapping/einvtables.h"

#include <string>
#include <vector>

class cENVIRON;

class cEINVFIELDSMODEL {
public:
    cEINVFIELDSMODEL(cENVIRON& env, cEINVHOST host);

    // Opening: the database list (the empty entry, then every alias in
    // number order, the e-mail database's selected), the table check, the
    // maps reloaded and the grid filled.
    void Open();
    // Setup "OK": the selected database becomes the e-mail database, the
    // programs reload, the maps and the grid are reloaded.
    void ChooseDatabase();
    // Setup "Load": the older registry keys merged into the maps in memory
    // and saved into the selected database; the grid shows the merged maps.
    void LoadFromRegistry();
    // Setup "Convert" after the operator's yes: the method codes rewritten
    // from the older bits, then reloaded.
    void Convert(platform::TADOConnection& connection);
    std::unique_ptr<platform::TADOConnection> ConnectForConvert() { return tables_.ConnectEmailDatabase(); }
    // "Refresh": reloaded, unsaved edits dropped.
    void Refresh();
    // "Save": the grid into the tables. On success the maps and the grid
    // are reloaded and the programs signalled; on failure the grid keeps
    // the edits (and Save stays enabled) so that nothing typed is lost.
    bool Save();

    // The label map in force (for the proposed title of a new column).
    cEINVLABELMAP Labels() const;

    // Import/Export page.
    std::string FileName;
    cCSVENCODING Encoding = cCSVENCODING::Elot928;
    std::string Separator = ";";
    int Purpose = 0;
    std::vector<cCSVRECORD> Preview;
    // "Preview" (import false) and "Import": true when the file was read.
    bool LoadCsvFile(bool import);
    // "Export": the checks, then one file per group. overwrite answers the
    // question for an existing file.
    bool Export(const std::function<bool(const std::string& question)>& overwrite);
    // One file per group 0 to the highest in use: the field values with a
    // method in that group.
    void ExportCsvFiles(const std::string& name);
    // "Export CSV": the grid file under name; false with the error shown.
    bool ExportGrid(const std::string& name);

    cEINVGRID Grid;
    std::vector<std::string> DatabaseList;
    int DatabaseIndex = 0;

private:
    void Reload();

    cENVIRON& env_;
    cEINVHOST host_;
    cEINVTABLES tables_;
};
