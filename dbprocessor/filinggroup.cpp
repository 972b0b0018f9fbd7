// Groups of hand-off files filed in one transaction: the server makes a
// commit lasting by writing its log to disk, which costs more than all the
// statements of a small document, so a run of documents shares one commit.
#include "dbprocessor/docfiler.h"

#include <exception>

bool cDOCFILER::BeginGroup(std::int32_t db)
{
    AbandonGroup();
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    if (def == s->AdoMap.end() || def->second.dbType == "adomssql")
        return false;
    platform::TADOConnection* connection = Connection(db);
    if (!connection)
        return false;
    try {
        connection->BeginTrans();
    } catch (const std::exception& e) {
        Log("Failed to start transaction for db#" + std::to_string(db) + ". Error: " + e.what());
        CloseAfterError(connection);
        return false;
    }
    group_ = connection;
    group_db_ = db;
    group_broken_ = false;
    group_sources_.clear();
    return true;
}

bool cDOCFILER::InGroup(const platform::TADOConnection* connection) const
{
    // A connection made anew since (the old one failed its probe) is not
    // the group's, and the group's is gone with its transaction.
    return group_ && !group_broken_ && connection == group_ && connections_.Find(group_db_) == group_ &&
           group_->InTransaction();
}

void cDOCFILER::BreakGroup()
{
    if (InGroup(group_)) {
        try {
            group_->RollbackTrans();
        } catch (const std::exception&) {
        }
    }
    group_broken_ = true;
    group_sources_.clear();
}

bool cDOCFILER::CommitGroup()
{
    if (!group_)
        return false;
    platform::TADOConnection* connection = group_;
    const bool whole = InGroup(connection);
    if (!whole)
        BreakGroup();
    group_ = nullptr;
    if (!whole)
        return false;
    try {
        connection->CommitTrans();
    } catch (const std::exception& e) {
        Log("Failed to commit for db#" + std::to_string(group_db_) + ". Error: " + e.what());
        group_sources_.clear();
        CloseAfterError(connection);
        return false;
    }
    RecordGroupSources(*connection);
    return true;
}

void cDOCFILER::RecordGroupSources(platform::TADOConnection& connection)
{
    // The sources of the rows now lasting, as filing one at a time records
    // them after the row.
    std::vector<std::string> sources;
    sources.swap(group_sources_);
    for (const std::string& source : sources)
        UpdateOrvikSrc(group_db_, connection, source);
}

void cDOCFILER::AbandonGroup()
{
    if (!group_)
        return;
    BreakGroup();
    group_ = nullptr;
}
