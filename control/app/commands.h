// The main window's menus: every command, by its menu and caption, in the
// order the menus show them. A command does something once a handler is
// set for it (controlhost.h); until then its item is shown disabled.
#pragma once

#include <cstddef>
#include <span>

enum class cmd {
    // File
    OpenSource, LaunchExplorer, ExportRegistry, ImportRegistry, ConvertPostscript, ReadPdf, ParsePdfFile,
    ServiceInfo, StartService, StopService, QuickRestart, StartStopExes, StopPdfProcessing, Exit,
    // Edit
    Preferences, Updates, EInvoiceFields, CheckUnprocessed,
    // View
    ShowServiceConsoles, FileProcessingProgress, FileOutputProgress, ScanFolderInfo, LogAnalysis, Capture,
    OpenCaptureCatalog, AutoRefresh,
    // Database
    DbQuery, DbConvert, DbTransfer, DbPropertiesRemake, DbDeleteOld, DbMakeTables, DbCleanupOrphans,
    DbResyncDataFolders, DbLexiconReindex, DbLoadBranchid,
    // Tools
    RestartAsAdministrator, AcceptTcp, NetworkInfo, StartOnUserLogin, ServiceInstall, ServiceUninstall,
    PortMonitorInstall, PortMonitorUninstall, PortMonitorExpert, BarcodeInstall, BarcodeUninstall, TestRegex,
    DevicesAndPrinters,
    // Help
    HelpContents, LogFilesOpen, UpTimes, UiLogWatch, About, LastVersion, AllVersions,
};

// How an item shows.
enum : unsigned {
    ITEM_PLAIN = 0,
    ITEM_CHECK = 1,         // a check item
    ITEM_RADIO = 2,         // a mark that shows a state ("Start service" / "Stop service")
    ITEM_SEPARATED = 4,     // a separator line comes before it
    ITEM_CHECKED = 8,       // checked when the window is made
};

struct cMENUITEM {
    const char* Menu;    // "File", "Edit", "View", "Database", "Tools", "Help"
    const char* Submenu; // "Service", "Port monitor", "Barcode DLL" under Tools; else null
    const char* Caption;
    cmd Id;
    unsigned Kind;
};

// Every item of the menus, in order. The "Window" menu (between "Tools"
// and "Help") has no fixed items: it lists the open raw print-file
// viewers.
std::span<const cMENUITEM> MainMenuItems();
// The item of a command.
const cMENUITEM& MenuItemOf(cmd id);
