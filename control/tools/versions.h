// Program versions: the programs of the system are installed together and
// carry one version. The control program compares its own with those of
// the worker programs and the service program beside it, asks the maker's
// update service once a day whether a newer one exists, and offers the
// same question and the download page on the Help menu. Versions are read
// from the program files without running them (platform/fs/fileversion.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct cVERSIONMODULE {
    const char* Name;   // as the messages name it: "Orviklis.Exe"
    const char* Binary; // its program file beside the control program
};

// Compared after the control program's own file, in this order; the
// background-jobs program is not compared.
const std::vector<cVERSIONMODULE>& ComparedModules();

// The version text of a program file: "a.b.c.d". False with the message
// "GetFileVersionInfo(%s) error %d" (the name, the error) when the file
// cannot be read or has no version.
bool ModuleVersionText(const std::string& path, const std::string& name, std::string& text, std::string& message);

// CheckModuleVersions: own_file's version is the reference; each module of
// ComparedModules in folder is read in turn. 1 when all carry it; 0 at the
// first that differs, with "Module %s version (%s) differs from Orvik main
// (%s)!\r\nPlease reinstall Orvik." in message (the rest are not looked
// at); 1 with the read error in message when a file cannot be read.
int CheckModuleVersions(const std::string& own_file, const std::string& folder, std::string& message);

// The daily question to the update service. A tick of the hourly timer
// asks when a day has passed since the last question, counted in wall
// clock time (so machines that restart daily are asked too) and kept
// across runs in the per-user value "LastVersionCheck".
class cDAILYVERSIONCHECK {
public:
    using cCLOCK = std::function<std::int64_t()>; // seconds since 1970
    using cQUERY = std::function<bool(std::string& latest)>;
    // Reads and writes "LastVersionCheck" (seconds since 1970, as a 32-bit
    // value) under HKEY_CURRENT_USER "Software\Tesk Marlov\Orvik".
    struct cSTORE {
        std::function<bool(std::uint32_t& value)> Read;
        std::function<void(std::uint32_t value)> Write;
    };
    static cSTORE RegistryStore();

    cDAILYVERSIONCHECK(std::string app_version, cCLOCK now, cQUERY query, cSTORE store = RegistryStore());

    // One tick: the text to show ("Υπάρχει νεότερη έκδοση: " and the
    // latest version, in 1253) when the service told of a newer version;
    // empty otherwise (also when the question failed).
    std::string Tick();
    // Whether the last tick asked the service.
    bool Asked() const { return asked_; }

    static constexpr std::int64_t kDay = 86400;

private:
    std::string app_version_;
    cCLOCK now_;
    cQUERY query_;
    cSTORE store_;
    std::int64_t last_ = 0; // VersionCheckTick: 0 until the first question
    bool asked_ = false;
};

// The download page of all versions: the maker's web address with
// "/ftp/orvik/install/".
std::string AllVersionsAddress();
