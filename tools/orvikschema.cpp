// orvikschema: the statements that make a new, empty document database of
// the system's layout, as the table maker makes it, for the mariadb or
// sqlcmd clients of set-up scripts.
//
//   orvikschema mysql      (or adomssql)
//
// One statement after another, each ended by ";" on its own line.
#include "support/schema/schema.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string engine = argc == 2 ? argv[1] : "";
    if (engine != "mysql" && engine != "adomssql") {
        std::fprintf(stderr, "usage: orvikschema mysql|adomssql\n");
        return 2;
    }
    for (std::string statement : schema::NewDatabaseStatements(schema::EngineOf(engine))) {
        std::string text;
        for (char c : statement) {
            if (c != '\r')
                text += c;
        }
        std::printf("%s\n;\n", text.c_str());
    }
    return 0;
}
