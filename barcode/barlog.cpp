#include "barcode/barlog.h"

#include "platform/base/time.h"
#include "platform/base/text.h"
#include "platform/proc/progname.h"
#include "support/environ/environ.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<BarPresenterFn> presenter{nullptr};

// The programs set their logical file names for their own code; this
// library has its own copy of that record and learns the name from the
// program's binary instead, so its lines carry the host's log letter.
void AdoptHostProgramName()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static const struct {
            const char* binary;
            const char* logical;
        } programs[] = {
            {"orvik", "Orvik.Exe"},     {"orvikex", "Orvikex.Exe"},   {"orvikdb", "Orvikdb.Exe"},
            {"orvikcpy", "Orvikcpy.Exe"}, {"orviklis", "Orviklis.Exe"},
        };
        const std::string binary = platform::ProgramFileName();
        for (const auto& p : programs) {
            if (binary == p.binary) {
                platform::SetProgramFileName(p.logical);
                return;
            }
        }
    });
}

} // namespace

void SetBarPresenter(BarPresenterFn fn)
{
    presenter.store(fn);
}

void BarLog(const std::string& text)
{
    AdoptHostProgramName();
    AppendDayLogLine(DataFolderPath(), platform::GetLocalTime(), text.c_str());
}

void BarMessage(const std::string& text)
{
    BarPresenterFn fn = presenter.load();
    if (fn && fn(text))
        return;
    BarLog(text);
}
