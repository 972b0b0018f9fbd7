/*
 * Answers driver calls from memory and keeps a log of them, so statements can be checked without a
 * server. MakeRecordingDriver wraps a shared TDbRecorder in a driver that appends its calls to the
 * recorder's list in the order they come. For a statement, the driver then passes the logged call
 * to the respond callback, which fills the result or throws. SetTextRows helps such a callback
 * build a row set, and Texts picks the run statements out of the log.
 */
#include "platform/db/dbrecord.h"

namespace platform {

// Prepare entries carry a text too but are left out, so a statement prepared once and run twice is
// listed twice, not three times.
std::vector<std::string> TDbRecorder::Texts() const
{
    std::vector<std::string> texts;
    for (const auto& call : calls)
        if (call.kind == TRecordedCall::Execute || call.kind == TRecordedCall::Open)
            texts.push_back(call.text);
    return texts;
}

void SetTextRows(TDbResult& result, const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::string>>& rows)
{
    result.has_rows = true;
    // Old columns and rows are dropped first, so a result object can be filled again without
    // mixing two answers.
    result.columns.clear();
    for (const auto& name : columns)
        result.columns.push_back({name, ftString});
    result.rows.clear();
    for (const auto& row : rows) {
        std::vector<TDbValue> values;
        for (const auto& cell : row)
            values.push_back(TDbValue::MakeText(cell));
        result.rows.push_back(std::move(values));
    }
}

namespace {

class cRECORDINGDRIVER : public TDbDriver {
public:
    explicit cRECORDINGDRIVER(std::shared_ptr<TDbRecorder> recorder) : rec_(std::move(recorder)) {}

    void Connect(const std::string& stored, int login_timeout) override
    {
        TRecordedCall call;
        call.kind = TRecordedCall::Connect;
        // Only the form that may be shown: no password.
        call.text = MaskConnectionString(stored);
        call.timeout = login_timeout;
        rec_->calls.push_back(std::move(call));
        connected_ = true;
    }
    void Disconnect() override
    {
        // A disconnect without a connection leaves no entry, so the log shows real changes of
        // state.
        if (!connected_)
            return;
        Add(TRecordedCall::Disconnect);
        connected_ = false;
    }
    bool Connected() const override { return connected_; }
    TDbEngine Engine() const override { return rec_->engine; }
    void Transaction(TDbTransaction step) override
    {
        Add(step == TDbTransaction::Begin    ? TRecordedCall::Begin
            : step == TDbTransaction::Commit ? TRecordedCall::Commit
                                             : TRecordedCall::Rollback);
    }
    std::vector<std::string> TableNames(bool) override
    {
        Add(TRecordedCall::Tables);
        return rec_->tables;
    }
    std::unique_ptr<TDbPrepared> Prepare(const TDbRequest& request) override
    {
        rec_->calls.push_back(Call(TRecordedCall::Prepare, request));
        return std::make_unique<TDbPrepared>();
    }
    void Execute(const TDbRequest& request, TDbPrepared*, TDbResult& result) override
    {
        TRecordedCall call = Call(request.want_rows ? TRecordedCall::Open : TRecordedCall::Execute, request);
        // Logged before respond runs, so a statement that respond refuses by throwing is still in
        // the list. A copy is stored and respond gets the local one, which stays valid even if the
        // list grows meanwhile.
        rec_->calls.push_back(call);
        if (rec_->respond)
            rec_->respond(call, result);
        else if (!request.want_rows)
            result.rows_affected = 1;
        // Set after respond, so a query whose callback fills nothing still counts as a result set,
        // with no rows.
        if (request.want_rows)
            result.has_rows = true;
    }

private:
    void Add(TRecordedCall::Kind kind)
    {
        TRecordedCall call;
        call.kind = kind;
        rec_->calls.push_back(std::move(call));
    }
    static TRecordedCall Call(TRecordedCall::Kind kind, const TDbRequest& request)
    {
        TRecordedCall call;
        call.kind = kind;
        call.text = request.text;
        call.sent = request.sent;
        call.names = request.names;
        call.values = request.values;
        call.timeout = request.timeout;
        return call;
    }

    std::shared_ptr<TDbRecorder> rec_;
    bool connected_ = false;
};

} // namespace

std::unique_ptr<TDbDriver> MakeRecordingDriver(std::shared_ptr<TDbRecorder> recorder)
{
    return std::make_unique<cRECORDINGDRIVER>(std::move(recorder));
}

} // namespace platform
