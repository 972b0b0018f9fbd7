// Child process of the registry tests, on the hive of $ORVIK_ROOT.
//
//   platform_helper_registry writer N   writes rounds 1..N under
//                                       HKLM\Software\Stress
//   platform_helper_registry reader N   reads until it sees round N
//
// Each round i writes "Counter" (a string that encodes i throughout), then
// "Number" = i, creates the subkey Keys\K<i> and deletes Keys\K<i-3>. A
// reader checks that every read succeeds (no "busy"/"locked" failures),
// that Counter is whole, that neither number ever goes back, that Counter
// is never behind Number (it is written first), and that Keys lists at
// most 4 consecutive rounds, in the registry's order. Exit 0 when all
// held, 1 with a message on stderr otherwise.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/base/text.h"

using namespace platform;

namespace {

const char* const kKey = "Software\\Stress";

std::string Payload(int round)
{
    std::string unit = std::to_string(round) + ";";
    std::string text = unit;
    while (text.size() < 300)
        text += unit;
    return text;
}

// The round a Counter text stands for, or -1 when it is not whole.
int RoundOf(const std::string& text)
{
    std::size_t semi = text.find(';');
    if (semi == std::string::npos)
        return -1;
    int round = std::atoi(text.substr(0, semi).c_str());
    return Payload(round) == text ? round : -1;
}

int Writer(int rounds)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        for (int i = 1; i <= rounds; ++i) {
            if (!reg.OpenKey(kKey, true)) {
                std::fprintf(stderr, "writer: cannot open %s\n", kKey);
                return 1;
            }
            reg.WriteString("Counter", Payload(i));
            reg.WriteInteger("Number", i);
            reg.CloseKey();
            reg.CreateKey(std::string("\\") + kKey + "\\Keys\\K" + std::to_string(i));
            if (i > 3)
                reg.DeleteKey(std::string("\\") + kKey + "\\Keys\\K" + std::to_string(i - 3));
        }
    } catch (const ERegistryException& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        return 1;
    }
    return 0;
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "reader %d: %s\n", static_cast<int>(getpid()), what.c_str());
    return 1;
}

int Reader(int rounds)
{
    int last_number = 0;
    int last_counter = 0;
    long reads = 0;
    while (last_number < rounds) {
        HKEY key = nullptr;
        DWORD err = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &key);
        if (err == ERROR_FILE_NOT_FOUND && last_number == 0)
            continue; // the writer has not started yet
        if (err != ERROR_SUCCESS)
            return Fail("open failed with " + std::to_string(err));

        DWORD type = 0;
        std::string data;
        err = RegQueryValueData(key, "Number", &type, &data);
        int number = 0;
        if (err == ERROR_SUCCESS) {
            if (type != REG_DWORD || data.size() != 4)
                return Fail("Number is not a DWORD");
            for (int b = 3; b >= 0; --b)
                number = number << 8 | static_cast<unsigned char>(data[b]);
        } else if (!(err == ERROR_FILE_NOT_FOUND && last_number == 0)) {
            RegCloseKey(key);
            return Fail("Number read failed with " + std::to_string(err));
        }

        err = RegQueryValueData(key, "Counter", &type, &data);
        int counter = 0;
        if (err == ERROR_SUCCESS) {
            if (type != REG_SZ || data.empty() || data.back() != '\0')
                return Fail("Counter is not a string");
            data.pop_back();
            counter = RoundOf(data);
            if (counter < 0)
                return Fail("Counter is torn: " + data.substr(0, 40));
        } else if (!(err == ERROR_FILE_NOT_FOUND && last_counter == 0 && number == 0)) {
            RegCloseKey(key);
            return Fail("Counter read failed with " + std::to_string(err));
        }
        RegCloseKey(key);

        if (number < last_number || counter < last_counter)
            return Fail("went back: number " + std::to_string(number) + " after " +
                        std::to_string(last_number) + ", counter " + std::to_string(counter) +
                        " after " + std::to_string(last_counter));
        if (counter < number)
            return Fail("Counter " + std::to_string(counter) + " behind Number " +
                        std::to_string(number));
        last_number = number;
        last_counter = counter;

        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(std::string(kKey) + "\\Keys")) {
            // One listing is one snapshot: up to 4 consecutive rounds (K<i>
            // is created before K<i-3> goes), in the registry's order.
            std::vector<std::string> names = reg.GetKeyNames();
            if (names.size() > 4)
                return Fail("Keys lists " + std::to_string(names.size()) + " names");
            int low = 0, high = 0;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (i > 0 && OrdinalCompareNoCase(names[i - 1], names[i]) >= 0)
                    return Fail("Keys out of order: " + names[i - 1] + ", " + names[i]);
                int n = std::atoi(names[i].c_str() + 1);
                low = i == 0 ? n : std::min(low, n);
                high = std::max(high, n);
            }
            if (!names.empty() && high - low + 1 != static_cast<int>(names.size()))
                return Fail("Keys are not consecutive rounds");
        }
        ++reads;
    }
    std::printf("%ld\n", reads);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::string mode = argv[1];
    int rounds = std::atoi(argv[2]);
    if (mode == "writer")
        return Writer(rounds);
    if (mode == "reader")
        return Reader(rounds);
    return 2;
}
