// What the tests of the destination dispatch share: folder threads of this
// process on the seeded settings, with the locks that the processor's
// start-up makes; working files with their raw companions; and how a
// working file ended (done, set aside, untouched).
#pragma once

#include "processor/folder/procdirthread.h"
#include "processor/tests/processor_fixture.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>

enum class cEND { Done, SetAside, Untouched };

inline std::ostream& operator<<(std::ostream& os, cEND end)
{
    return os << (end == cEND::Done ? "done" : end == cEND::SetAside ? "set aside" : "untouched");
}

class DispatchTest : public ProcessorTest {
protected:
    void TearDown() override
    {
        threads_.clear();
        ProcessorTest::TearDown();
    }

    // The environment with the locks that the processor's start-up makes.
    cENVIRON& Environment()
    {
        cENVIRON& env = Env();
        if (!env.PrintThreadsLock) {
            env.PrintThreadsLock = std::make_unique<platform::TCriticalSection>();
            env.PrinterCheckLock = std::make_unique<platform::TCriticalSection>();
        }
        return env;
    }
    TProcDirThread& Thread(int index = 0)
    {
        Environment();
        auto& thread = threads_[index];
        if (!thread)
            thread = std::make_unique<TProcDirThread>(index);
        return *thread;
    }

    // The raw companion of a working file "...tx{N}": "...bin{N}".
    static std::string Companion(const std::string& path)
    {
        return path.substr(0, path.rfind(".tx")) + ".bin" + path.substr(path.rfind(".tx") + 3);
    }

    // A working file of action 1 of definition number with its raw
    // companion beside it.
    std::string Job(int number, const std::string& bytes, const std::string& name = "!orvik_0000000042.tx1",
                    const std::string& raw = "raw")
    {
        const std::string path = Folder(number) + "/" + name;
        WriteFileText(path, bytes);
        WriteFileText(Companion(path), raw);
        return path;
    }

    // How the working file ended: gone with its companion, or still there
    // with its last write moved at least a minute ahead, or still there.
    static cEND End(const std::string& path)
    {
        const std::string companion = Companion(path);
        if (!Exists(path))
            return Exists(companion) ? cEND::Untouched : cEND::Done; // a file without companion is a fault
        EXPECT_TRUE(Exists(companion)) << "the raw companion went without its working file";
        const auto ahead = std::filesystem::last_write_time(path) - std::filesystem::file_time_type::clock::now();
        return ahead > std::chrono::seconds(60) ? cEND::SetAside : cEND::Untouched;
    }

    // Runs the dispatch of action number as the intake does, which logs what
    // the dispatch raises and leaves the file as it is.
    void Dispatch1(const std::string& path, int index = 0, std::int32_t number = 1)
    {
        try {
            Thread(index).ProcessFile_1_2(path, number);
        } catch (const std::exception& e) {
            Environment().LogMessage(std::string("ProcessFile_1_2(txN) error: ") + e.what());
        }
    }

    std::map<int, std::unique_ptr<TProcDirThread>> threads_;
};
