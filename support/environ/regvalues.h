// Reading the settings from the registry: a read-only registry object on
// HKEY_LOCAL_MACHINE, and values read into members, each by itself: a
// value is read only when it exists, a missing one leaves the member as it
// was, and a read that fails (a value of another registry type) is logged
// with the error's text and does not stop the reader.
#pragma once

#include "platform/registry/registry.h"
#include "platform/base/text.h"

#include <cstdint>
#include <exception>
#include <string>

class cENVIRON;

// A registry object on HKEY_LOCAL_MACHINE for reading.
struct cREADREG : platform::TRegistry {
    cREADREG() : platform::TRegistry(platform::KEY_READ) { SetRootKey(platform::HKEY_LOCAL_MACHINE); }
};

class cREGVALUES {
public:
    // reg has the key open; failures go to env's log.
    cREGVALUES(platform::TRegistry& reg, cENVIRON& env) : reg_(reg), env_(env) {}

    // Runs read when the value exists; logs what it raises.
    template <class Read>
    void Guarded(const char* name, Read&& read)
    {
        try {
            if (reg_.ValueExists(name))
                read();
        } catch (const std::exception& e) {
            Log(e.what());
        }
    }

    void Bool(const char* name, bool& member)
    {
        Guarded(name, [&] { member = reg_.ReadBool(name); });
    }
    void Int(const char* name, std::int32_t& member)
    {
        Guarded(name, [&] { member = reg_.ReadInteger(name); });
    }
    void Text(const char* name, std::string& member)
    {
        Guarded(name, [&] { member = reg_.ReadString(name); });
    }
    void Wide(const char* name, std::u16string& member)
    {
        Guarded(name, [&] { member = reg_.ReadWideString(name); });
    }
    // Wide text kept in the registry as code page 1253 text.
    void WideVia1253(const char* name, std::u16string& member)
    {
        Guarded(name, [&] { member = platform::WideFrom1253(reg_.ReadString(name)); });
    }

    platform::TRegistry& Registry() { return reg_; }

    // A line of the reader's own into the environment's log.
    void Log(const std::string& text) { Log(text.c_str()); }
    void Log(const char* text);

private:
    platform::TRegistry& reg_;
    cENVIRON& env_;
};
