// The station numbers of a database source, for the windows that work on
// one station's documents: the operator picks a source by its alias, the
// list offers the stations that have documents there.
#pragma once

#include "support/settings/pdfindex.h"

#include <optional>
#include <string>
#include <vector>

class QComboBox;
namespace platform {
class TADOConnection;
}

// Closes connection; then, for the first source whose alias is alias,
// connects connection to it and lists the distinct station numbers of
// ORVIK_PNAME into stations (emptied first). The source, or none when no
// source has that alias, the connection fails or the query cannot be run.
// Database errors are shown with their own text; none is raised.
std::optional<cPDFINDEX> ListStationIds(const std::string& alias, std::vector<std::string>& stations,
                                        platform::TADOConnection& connection);

// Empties stations and closes connection; then, for the source whose alias
// is the text of the item chosen in databases (exact comparison), shows
// its connection string without passwords as the hint of databases,
// connects connection to it and lists the distinct station numbers of
// ORVIK_PNAME in stations. The source, or none when no item is chosen, no
// source has that alias, the connection fails or the query cannot be run.
// Database errors are shown with their own text; none is raised.
std::optional<cPDFINDEX> FillStationIds(QComboBox* databases, QComboBox* stations,
                                        platform::TADOConnection& connection);
