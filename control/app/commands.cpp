/*
 * Describes the fixed part of the main window's menus as one constant table and gives two ways to
 * read it. MainMenuItems hands out the whole table for building the menus from top to bottom, and
 * MenuItemOf goes the other way, from a command to its row. Both give access to the same static
 * rows, so nothing is copied and nothing here changes at run time. What a command does, and
 * whether its item is enabled or checked later, is not kept here.
 */
#include "control/app/commands.h"

#include <iterator>

namespace {

// One row is one item, and the order of the rows is the order on screen, so moving a row moves its
// item. Each row repeats its menu and submenu, and rows of one submenu stand together. Captions
// are not unique: "Install" occurs under "Service", "Port monitor" and "Barcode DLL", so only Id
// tells such items apart. Kind is a sum of flags: "Auto-refresh" has 1 + 8 + 4 = 13, a check item
// that starts checked with a separator before it. A new command needs a row here as well as its
// enum value; the compiler does not check that.
constexpr cMENUITEM kItems[] = {
    {"File", nullptr, "Open source", cmd::OpenSource, ITEM_PLAIN},
    {"File", nullptr, "Launch Explorer", cmd::LaunchExplorer, ITEM_PLAIN},
    {"File", nullptr, "Export registry", cmd::ExportRegistry, ITEM_SEPARATED},
    {"File", nullptr, "Import registry", cmd::ImportRegistry, ITEM_PLAIN},
    {"File", nullptr, "Convert postscript", cmd::ConvertPostscript, ITEM_SEPARATED},
    {"File", nullptr, "Read PDF", cmd::ReadPdf, ITEM_PLAIN},
    {"File", nullptr, "Parse PDF file", cmd::ParsePdfFile, ITEM_PLAIN},
    {"File", nullptr, "Service info", cmd::ServiceInfo, ITEM_SEPARATED},
    {"File", nullptr, "Start service", cmd::StartService, ITEM_RADIO},
    {"File", nullptr, "Stop service", cmd::StopService, ITEM_RADIO},
    {"File", nullptr, "Quick restart", cmd::QuickRestart, ITEM_SEPARATED},
    {"File", nullptr, "Start/ Stop EXEs", cmd::StartStopExes, ITEM_PLAIN},
    {"File", nullptr, "Stop PDF/XPS processing", cmd::StopPdfProcessing, ITEM_PLAIN},
    {"File", nullptr, "Exit", cmd::Exit, ITEM_SEPARATED},

    {"Edit", nullptr, "Preferences", cmd::Preferences, ITEM_PLAIN},
    {"Edit", nullptr, "Updates", cmd::Updates, ITEM_PLAIN},
    {"Edit", nullptr, "E-Invoice fields", cmd::EInvoiceFields, ITEM_PLAIN},
    {"Edit", nullptr, "Check unprocessed", cmd::CheckUnprocessed, ITEM_SEPARATED},

    {"View", nullptr, "Show service consoles", cmd::ShowServiceConsoles, ITEM_PLAIN},
    {"View", nullptr, "File processing progress", cmd::FileProcessingProgress, ITEM_SEPARATED},
    {"View", nullptr, "File output progress", cmd::FileOutputProgress, ITEM_PLAIN},
    {"View", nullptr, "Scan folder info.", cmd::ScanFolderInfo, ITEM_PLAIN},
    {"View", nullptr, "Log analysis", cmd::LogAnalysis, ITEM_PLAIN},
    {"View", nullptr, "Capture", cmd::Capture, ITEM_CHECK | ITEM_SEPARATED},
    {"View", nullptr, "Open capture catalog", cmd::OpenCaptureCatalog, ITEM_PLAIN},
    {"View", nullptr, "Auto-refresh", cmd::AutoRefresh, ITEM_CHECK | ITEM_CHECKED | ITEM_SEPARATED},

    {"Database", nullptr, "Query", cmd::DbQuery, ITEM_PLAIN},
    {"Database", nullptr, "Convert", cmd::DbConvert, ITEM_PLAIN},
    {"Database", nullptr, "Transfer", cmd::DbTransfer, ITEM_PLAIN},
    {"Database", nullptr, "Properties remake", cmd::DbPropertiesRemake, ITEM_PLAIN},
    {"Database", nullptr, "Delete (old) records", cmd::DbDeleteOld, ITEM_PLAIN},
    {"Database", nullptr, "Make tables", cmd::DbMakeTables, ITEM_SEPARATED},
    {"Database", nullptr, "Cleanup orphans", cmd::DbCleanupOrphans, ITEM_PLAIN},
    {"Database", nullptr, "Resync data folders", cmd::DbResyncDataFolders, ITEM_PLAIN},
    {"Database", nullptr, "Lexicon reindex", cmd::DbLexiconReindex, ITEM_PLAIN},
    {"Database", nullptr, "Load Branchid", cmd::DbLoadBranchid, ITEM_SEPARATED},

    {"Tools", nullptr, "Restart as Administrator", cmd::RestartAsAdministrator, ITEM_PLAIN},
    {"Tools", nullptr, "Accept TCP/IP requests", cmd::AcceptTcp, ITEM_CHECK | ITEM_SEPARATED},
    {"Tools", nullptr, "Network info", cmd::NetworkInfo, ITEM_PLAIN},
    {"Tools", nullptr, "Start on User Login", cmd::StartOnUserLogin, ITEM_CHECK},
    {"Tools", "Service", "Install", cmd::ServiceInstall, ITEM_SEPARATED},
    {"Tools", "Service", "Uninstall", cmd::ServiceUninstall, ITEM_PLAIN},
    {"Tools", "Port monitor", "Install", cmd::PortMonitorInstall, ITEM_PLAIN},
    {"Tools", "Port monitor", "Uninstall", cmd::PortMonitorUninstall, ITEM_PLAIN},
    {"Tools", "Port monitor", "Expert mode", cmd::PortMonitorExpert, ITEM_SEPARATED},
    {"Tools", "Barcode DLL", "Install", cmd::BarcodeInstall, ITEM_PLAIN},
    {"Tools", "Barcode DLL", "Uninstall", cmd::BarcodeUninstall, ITEM_PLAIN},
    {"Tools", nullptr, "Test regex", cmd::TestRegex, ITEM_SEPARATED},
    {"Tools", nullptr, "Devices and Printers", cmd::DevicesAndPrinters, ITEM_PLAIN},

    {"Help", nullptr, "Contents", cmd::HelpContents, ITEM_PLAIN},
    {"Help", nullptr, "Log files (open)", cmd::LogFilesOpen, ITEM_SEPARATED},
    {"Help", nullptr, "Up times", cmd::UpTimes, ITEM_PLAIN},
    {"Help", nullptr, "UI log watch", cmd::UiLogWatch, ITEM_PLAIN},
    {"Help", nullptr, "About...", cmd::About, ITEM_SEPARATED},
    {"Help", nullptr, "Last Version", cmd::LastVersion, ITEM_SEPARATED},
    {"Help", nullptr, "All versions", cmd::AllVersions, ITEM_PLAIN},
};

} // namespace

std::span<const cMENUITEM> MainMenuItems()
{
    // The span takes its length from the array, so added rows are seen without a count to update.
    // The array lives as long as the program, and pointers to its rows stay valid.
    return kItems;
}

// Searches by Id and not by position, so the rows may be reordered without regard to the enum's
// values. The first match wins, so an Id must not be given to two rows.
const cMENUITEM& MenuItemOf(cmd id)
{
    for (const cMENUITEM& item : kItems)
        if (item.Id == id)
            return item;
    // A reference must refer to some row, so a command without one gets the first, "Open source".
    // A caller that has to notice this can compare the returned Id with the one it asked for.
    return kItems[0];
}
