// The save of a settings editor, all or nothing.
//
// A save works on a draft copy of the settings in force and writes the
// registry inside one transaction of the machine hive. When every step
// got through, the transaction is committed, the draft becomes the
// program's settings and the running workers are told to reload. When any
// step stops (it has shown its message), or the commit fails, the stored
// tree and the settings in memory stay as they were and no worker is told.
//
// Each editor of the configuration (the Global tab, a document definition,
// the database sources ...) gives its steps to Run; a step writes its keys
// through the registry objects the context opens and puts its values into
// the draft.
#pragma once

#include "platform/registry/registry.h"
#include "support/environ/environ.h"

#include <functional>
#include <string>
#include <string_view>

class cSAVECONTEXT {
public:
    explicit cSAVECONTEXT(cSETTINGS& draft) : Draft(draft) {}

    // The settings being built.
    cSETTINGS& Draft;

    // Opens (creating) a key below HKEY_LOCAL_MACHINE ("\"-separated, no
    // leading "\") in reg for writing; false when it cannot be opened.
    bool OpenKey(platform::TRegistry& reg, std::string_view path);
    // Runs one step: false when it raised an error, after showing
    // prefix + the error's text (or the error's text alone).
    bool Step(const std::string& prefix, const std::function<bool()>& step);
    // Shows a message of the save (a plain message box).
    void Message(const std::string& text);
};

class cSETTINGSSAVE {
public:
    // notify: tells the running workers to reload (NotifyPrograms).
    cSETTINGSSAVE(cENVIRON& env, std::function<void()> notify);

    // The save: true when committed, published and the workers told.
    // write returns false to stop the save (after its message).
    bool Run(const std::function<bool(cSAVECONTEXT& save)>& write);

private:
    cENVIRON& env_;
    std::function<void()> notify_;
};

// The message of a save whose registry transaction could not begin or end.
inline constexpr const char* kBaseKeyFailure = "Failed to open registry (base key) for update!";
