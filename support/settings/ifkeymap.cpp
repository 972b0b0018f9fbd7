/*
 * Sets up new definitions and actions and holds the rules that classify, order and name them. The
 * two key comparisons are strict orderings, so they can serve as the predicate of a standard sort.
 * The naming functions work from their arguments alone and touch no shared state.
 */
#include "support/settings/ifkeymap.h"

#include "platform/base/text.h"
#include "support/text/strutil.h"

#include <cstdio>

cPRACTION::cPRACTION(const std::string& name) : Aname(name) {}

cIFKEYMAP::cIFKEYMAP(std::int32_t id) : Id(id)
{
    char alias[32];
    std::snprintf(alias, sizeof alias, "New Id %d", id);
    Alias = alias;
}

bool TakesRawData(const cPRACTION& action)
{
    if (action.ServerIp.empty() && action.Printer.empty())
        return true;
    return action.RawTextInfo.Kind == cRAWTEXTINFO::RawData ||
           action.RawTextInfo.Kind == cRAWTEXTINFO::PclRaw;
}

std::string GetCopyName(const std::map<std::int32_t, std::string>& groups, std::int32_t group)
{
    auto it = groups.find(group);
    if (it != groups.end())
        return it->second;
    if (group == 0)
        return "Mainstream";
    return "Additional copy #" + std::to_string(group);
}

bool CompareMapKeys(const std::string& a, const std::string& b)
{
    return StrToIntDef(a, 0) < StrToIntDef(b, 0);
}

namespace {

bool IsMasterName(const std::string& name)
{
    return platform::AnsiSameText(name, "Master");
}

int ActionNumber(const std::string& name)
{
    // The number starts after two characters: "cp10" gives 10, while a shorter name or one without
    // a number there gives 0.
    return name.size() < 3 ? 0 : StrToIntDef(name.substr(2), 0);
}

} // namespace

bool CompareActionKeys(const std::string& a, const std::string& b)
{
    const bool a_master = IsMasterName(a);
    const bool b_master = IsMasterName(b);
    // Two masters compare as equal, because a sort needs an order in which neither comes before
    // the other.
    if (a_master || b_master)
        return a_master && !b_master;
    return ActionNumber(a) < ActionNumber(b);
}

std::string ActionPositionName(std::size_t position)
{
    if (position == 0)
        return "Master";
    if (position == 1)
        return "Copy";
    return "Copy #" + std::to_string(position + 1);
}
