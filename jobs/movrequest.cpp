/*
 * Picks the two folder names out of a request without checking them.
 */
#include "jobs/movrequest.h"

cMOVREQUEST ReadMovRequest(const platform::TStringList& lines)
{
    cMOVREQUEST request;
    request.Source = lines.Values("Source");
    request.Destination = lines.Values("Destination");
    return request;
}
