#include "zlogmsg/logstore.h"

#include "platform/base/text.h"

#include <algorithm>
#include <limits>

namespace {

// The longest head of text of at most limit bytes that does not end inside
// a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

LogStore::LogStore(LogStoreLimits limits) : limits_(limits)
{
    limits_.LinesPerProgram = std::max<std::size_t>(limits_.LinesPerProgram, 1);
    limits_.Programs = std::max<std::size_t>(limits_.Programs, 1);
}

std::int32_t LogStore::Add(const std::string& program, const std::string& line)
{
    const std::string key = platform::AnsiUpperCase(program);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        if (programs_.size() >= limits_.Programs) {
            auto oldest = std::min_element(programs_.begin(), programs_.end(),
                                           [](const auto& a, const auto& b) {
                                               return a.second.used < b.second.used;
                                           });
            programs_.erase(oldest);
        }
        it = programs_.emplace(key, Program{}).first;
    }
    Program& p = it->second;
    // The readers keep the number as a 32-bit integer: past its end the
    // numbering starts again, which they take as a restart of the service.
    if (p.newest == std::numeric_limits<std::int32_t>::max()) {
        p.newest = 0;
        p.lines.clear();
    }
    p.lines.push_back(CutUtf8(line, limits_.LineBytes));
    while (p.lines.size() > limits_.LinesPerProgram)
        p.lines.pop_front();
    p.used = ++clock_;
    return ++p.newest;
}

std::string LogStore::Query(const std::string& program, std::int64_t lastseq) const
{
    const std::string key = platform::AnsiUpperCase(program);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = programs_.find(key);
    if (it == programs_.end())
        return "0\r\n";
    const Program& p = it->second;
    std::string answer = std::to_string(p.newest) + "\r\n";
    if (lastseq > p.newest || lastseq < 0)
        lastseq = 0;
    // The kept lines are numbered newest - size + 1 ... newest.
    const std::int64_t first = static_cast<std::int64_t>(p.newest) -
                               static_cast<std::int64_t>(p.lines.size()) + 1;
    std::int64_t skip = std::max<std::int64_t>(lastseq - first + 1, 0);
    for (std::size_t i = static_cast<std::size_t>(skip); i < p.lines.size(); ++i) {
        answer += p.lines[i];
        answer += "\r\n";
    }
    return answer;
}
