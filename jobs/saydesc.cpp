/*
 * Reads the destinations out of a description and builds a description from them. Reading and
 * building again keeps the paths and their order, but not the original keys.
 */
#include "jobs/saydesc.h"

std::vector<std::string> SayDestinations(const platform::TStringList& lines)
{
    std::vector<std::string> destinations;
    for (const std::string& line : lines.Items()) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        if (key != "OUTPATH" && key != "OUTPATH2")
            continue;
        // A path may hold "=" itself; the whole rest of the line is the path.
        std::string value = line.substr(eq + 1);
        if (!value.empty())
            destinations.push_back(std::move(value));
    }
    return destinations;
}

platform::TStringList SayLines(const std::vector<std::string>& destinations)
{
    platform::TStringList lines;
    // Keys follow position: once the first of two destinations is served, the one left over is
    // written as OUTPATH.
    for (std::size_t i = 0; i < destinations.size(); ++i)
        lines.Add((i == 0 ? "OUTPATH=" : "OUTPATH2=") + destinations[i]);
    return lines;
}
