/*
 * Compresses and scrambles message bodies, and undoes both, in jobs that run on their own thread.
 * Execute waits for MarkReady, then PrepareJob settles the case where input and output are the
 * same, OpenStreams sets in_ and out_, and the derived class's Work passes the data through its
 * stages. The stages hand over through the memory or temporary file stores of WorkingStore.
 * Cleanup releases these before finished_ is set. The two gzip functions work on streams alone and
 * return the number of bytes written, or -1.
 */
#include "transport/wire/codec.h"

#include "transport/wire/scramble.h"

#include <zlib.h>

#include <vector>

namespace encdec {

namespace {

// Compressing reads one block at a time and inflating eight, and stop is asked before each read,
// so this size sets how soon a job reacts to Terminate.
constexpr std::size_t BLOCK = 2048;

} // namespace

// --- gzip ---------------------------------------------------------------------

std::int64_t GzipStream(TStream& input, TStream& output, const std::function<bool()>& stop)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    std::vector<unsigned char> in(BLOCK), out(BLOCK * 4);
    std::int64_t written = 0;
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        if (stop && stop()) {
            ok = false;
            break;
        }
        const std::int64_t got = input.Read(in.data(), static_cast<std::int64_t>(in.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        // A read of 0 bytes is the end of the input. It still needs one pass with Z_FINISH, which
        // writes the trailer; an empty input therefore gives a valid gzip stream of no data.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = deflate(&z, flush);
            // Z_BUF_ERROR is let through: it just says there was nothing more to do, as when the
            // last call filled the buffer exactly.
            if (rc == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const auto have = static_cast<std::int64_t>(out.size() - z.avail_out);
            if (!output.WriteAll(out.data(), have)) {
                ok = false;
                break;
            }
            // A full buffer may mean that more output is waiting, so deflate is called again. Room
            // left over shows that it has taken all of the input, and the input buffer can be
            // reused.
            written += have;
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return ok ? written : -1;
}

std::int64_t GunzipStream(TStream& input, TStream& output, std::int64_t max_output,
                          const std::function<bool()>& stop)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return -1;
    // The gzip data may consist of several members in a row, whose contents are joined in the
    // output.
    std::vector<unsigned char> in(BLOCK * 8), out(BLOCK * 8);
    std::int64_t written = 0;
    bool ended = false;  // the current member reached its end
    bool any = false;    // at least one member ended
    bool ok = true;
    for (;;) {
        if (stop && stop()) {
            ok = false;
            break;
        }
        const std::int64_t got = input.Read(in.data(), static_cast<std::int64_t>(in.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        // Whether the data was complete is decided after the loop.
        if (got == 0)
            break;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
        while (ok && z.avail_in > 0) {
            // The reset waits until more input is there. Done right at the member's end, it would
            // make a complete stream look like one cut off at its start.
            if (ended) {
                // Another member follows the one that ended.
                if (inflateReset(&z) != Z_OK) {
                    ok = false;
                    break;
                }
                ended = false;
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            const auto have = static_cast<std::int64_t>(out.size() - z.avail_out);
            // Checked before writing, so the output never passes the limit: with a limit of 100
            // and 90 written, a further 20 bytes are refused and 90 remain. A max_output of 0
            // means no limit.
            if (max_output > 0 && written + have > max_output) {
                ok = false;
                break;
            }
            if (!output.WriteAll(out.data(), have)) {
                ok = false;
                break;
            }
            written += have;
            if (rc == Z_STREAM_END) {
                ended = true;
                any = true;
            } else if (rc == Z_BUF_ERROR && have == 0 && z.avail_in == 0) {
                break;
            }
        }
        if (!ok)
            break;
    }
    // A stream that stops inside a member is truncated, never a partial
    // success.
    if (ok) {
        // The input is used up, but inflate may still hold output that did not fit the last
        // buffer, so it is drained here. When it gives nothing more and has not reached the
        // member's end, the data is truncated; an empty input fails in the same way.
        while (!ended) {
            z.next_in = nullptr;
            z.avail_in = 0;
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_FINISH);
            const auto have = static_cast<std::int64_t>(out.size() - z.avail_out);
            if (have > 0 && (max_output == 0 || written + have <= max_output) && output.WriteAll(out.data(), have))
                written += have;
            else if (have > 0)
                ok = false;
            if (rc == Z_STREAM_END) {
                ended = any = true;
            } else if (have == 0) {
                ok = false;
                break;
            }
            if (!ok)
                break;
        }
    }
    inflateEnd(&z);
    return ok && any && ended ? written : -1;
}

// --- BaseThread ---------------------------------------------------------------

BaseThread::BaseThread(bool, TransportType type) : type_(type) {}

BaseThread::~BaseThread()
{
    // The derived destructors stop the thread before their parts go.
}

// Releases Execute, which must not go on before the derived object is complete, since it calls
// that object's Work.
void BaseThread::MarkReady(bool create_suspended)
{
    ready_.store(true);
    if (!create_suspended)
        Resume();
}

int BaseThread::StartingJobs()
{
    output_size_.store(0);
    success_.store(false);
    finished_.store(false);
    loaded_copy_ = false;
    return 0;
}

// Kind 2 is a stream and kind 0 a file given by name. Returns false when the input cannot be
// copied or opened; nothing_to_do reports a plain job whose input already is its output.
bool BaseThread::PrepareJob(bool& nothing_to_do)
{
    nothing_to_do = false;
    if (input_kind_ == 2 && input_stream_)
        input_stream_->SetPosition(0);
    in_ = input_kind_ == 2 ? input_stream_ : nullptr;
    if (input_kind_ == 2 && output_kind_ == 2 && input_stream_ && input_stream_ == output_stream_) {
        if (type_ == ttPlain) {
            output_size_.store(input_stream_->Size());
            nothing_to_do = true;
            return true;
        }
        // Writing the result would overwrite input not yet read, so the job reads from a copy.
        copy_ = std::make_unique<TMemStream>();
        if (!copy_->CopyFrom(*input_stream_))
            return false;
        copy_->SetPosition(0);
        in_ = copy_.get();
        return true;
    }
    // The same file for both: OpenStreams creates the output anew, which empties it, so the
    // content is loaded into memory first.
    if (input_kind_ == 0 && output_kind_ == 0 && !input_name_.empty() && input_name_ == output_name_) {
        if (type_ == ttPlain) {
            nothing_to_do = true;
            return true;
        }
        TFileStream file;
        if (file.OpenRead(input_name_) != 0)
            return false;
        loaded_ = std::make_unique<TMemStream>();
        if (!loaded_->CopyFrom(file))
            return false;
        loaded_->SetPosition(0);
        // From here on the job counts as one with a stream for input; with in_ set, OpenStreams
        // does not open the file again.
        input_kind_ = 2;
        input_stream_ = loaded_.get();
        in_ = loaded_.get();
        loaded_copy_ = true;
        input_name_.clear();
    }
    return true;
}

bool BaseThread::OpenStreams()
{
    if (!in_) {
        if (input_kind_ != 0)
            return false;
        in_file_ = std::make_unique<TFileStream>();
        if (in_file_->OpenRead(input_name_) != 0)
            return false;
        in_ = in_file_.get();
    }
    if (output_kind_ == 2) {
        out_ = output_stream_;
    } else {
        out_file_ = std::make_unique<TFileStream>();
        // The caller's own file: made with the usual permissions.
        if (out_file_->Open(output_name_, platform::GENERIC_READ | platform::GENERIC_WRITE, 0,
                            platform::CREATE_ALWAYS) != 0)
            return false;
        out_ = out_file_.get();
    }
    return in_ && out_;
}

// Gives a stage the stream for its result. Each call uses up one of three slots, and null means
// that none is left or the temporary file could not be made. The size passed in is that of the
// stage's input, not of its result.
TStream* BaseThread::WorkingStore(std::int64_t size, const std::string& ext, bool output_file_allowed)
{
    if (next_store_ >= 3)
        return nullptr;
    const int slot = next_store_++;
    if (size <= MEMORY_BODY_LIMIT) {
        // A small result may go straight to the output file, which saves the final copy; Work
        // notices this by comparing its stream with out_.
        if (output_file_allowed && output_kind_ == 0)
            return out_;
        stores_[slot] = std::make_unique<TMemStream>();
        return stores_[slot].get();
    }
    if (!temps_[slot].Make(ext))
        return nullptr;
    auto file = std::make_unique<TFileStream>();
    if (file->Create(temps_[slot].Name()) != 0)
        return nullptr;
    stores_[slot] = std::move(file);
    return stores_[slot].get();
}

void BaseThread::Execute()
{
    while (!ready_.load())
        platform::Sleep(50);
    try {
        bool nothing = false;
        if (PrepareJob(nothing)) {
            if (nothing)
                success_.store(true);
            else if (OpenStreams() && Work()) {
                // A caller's stream is left at its start, ready to be read.
                out_->SetPosition(0);
                success_.store(true);
            }
        }
    } catch (...) {
        // An exception must not leave the thread's function; it counts as a failed job.
        success_.store(false);
    }
    Cleanup();
    // Set last, so whoever sees it finds the result final and the job's files closed.
    finished_.store(true);
}

void BaseThread::Cleanup()
{
    // The stores go first, because a temporary file must be closed before it can be removed on
    // Windows.
    for (auto& store : stores_)
        store.reset();
    for (auto& temp : temps_)
        temp.Remove();
    in_file_.reset();
    out_file_.reset();
    in_ = out_ = nullptr;
}

// --- EncCmpThread -------------------------------------------------------------

EncCmpThread::~EncCmpThread()
{
    // Terminate lets a running gzip stage end at its next block. The wait must be here and not in
    // the base class, whose destructor runs when this class's part is already gone.
    Terminate();
    WaitFor();
}

bool EncCmpThread::EncryptStream(TStream* input, TStream* output)
{
    // The output must be empty, so the result holds nothing but this data.
    if (!input || !output || output->Size() != 0)
        return false;
    TKey a, b;
    gen_keyA(a, TRANSPORT_KEY_LENGTH);
    gen_keyB(a, b);
    return ScrambleStream(*input, *output, a, b);
}

bool EncCmpThread::Work()
{
    TStream* input = in_;
    // Gzip comes before scrambling, and DecUncmpThread::Work relies on that order when it
    // unscrambles first and inflates second.
    if (IsCompressedOnSend(type_)) {
        TStream* gz = WorkingStore(input->Size(), "gz", false);
        if (!gz)
            return false;
        input->SetPosition(0);
        if (GzipStream(*input, *gz, [this] { return Terminated(); }) < 0)
            return false;
        gz->SetPosition(0);
        input = gz;
    } else {
        input->SetPosition(0);
    }
    if (IsScrambled(type_)) {
        TStream* enc = WorkingStore(input->Size(), "enc", true);
        if (!enc || !EncryptStream(input, enc))
            return false;
        enc->SetPosition(0);
        input = enc;
    }
    // The scrambled data was written to the output file itself, so there is nothing to copy.
    if (input == out_) {
        output_size_.store(out_->Size());
        return true;
    }
    out_->SetPosition(0);
    input->SetPosition(0);
    if (!out_->CopyFrom(*input))
        return false;
    output_size_.store(input->Size());
    return true;
}

// --- DecUncmpThread -----------------------------------------------------------

DecUncmpThread::~DecUncmpThread()
{
    Terminate();
    WaitFor();
}

void DecUncmpThread::SetLimits(std::int64_t max_output, std::int64_t expected)
{
    // A max_output of 0 sets no limit, and an expected size of 0 leaves the final size unchecked.
    max_output_ = max_output;
    expected_ = expected;
}

bool DecUncmpThread::DecryptStream(TStream* input, TStream* output)
{
    if (!input || !output || output->Size() != 0)
        return false;
    return UnscrambleStream(*input, *output);
}

bool DecUncmpThread::Work()
{
    TStream* input = in_;
    out_->SetPosition(0);
    if (IsScrambled(type_)) {
        TStream* dec = WorkingStore(input->Size(), "dec", true);
        if (!dec || !DecryptStream(input, dec))
            return false;
        dec->SetPosition(0);
        input = dec;
    }
    if (IsGzipOnReceive(type_)) {
        if (input == out_) {
            // The unscrambled copy went to the output file itself: gunzip
            // from a copy of it.
            TStream* copy = WorkingStore(input->Size(), "gz", false);
            if (!copy)
                return false;
            input->SetPosition(0);
            if (!copy->CopyFrom(*input))
                return false;
            copy->SetPosition(0);
            input = copy;
        }
        // The output may be the caller's input stream with its old content. It is emptied, or the
        // old bytes would stay behind a shorter result; in_ is a copy in that case.
        out_->SetSize(0);
        out_->SetPosition(0);
        input->SetPosition(0);
        // Inflating stops at the size the sender declared: a few bytes of
        // gzip can stand for the whole cap.
        std::int64_t bound = max_output_;
        // With a limit of 5000 and a declared size of 1000 the bound is 1000: a longer result
        // fails inside GunzipStream, a shorter one at the count below.
        if (expected_ > 0 && (bound == 0 || expected_ < bound))
            bound = expected_;
        const std::int64_t count = GunzipStream(*input, *out_, bound, [this] { return Terminated(); });
        if (count < 0 || (expected_ > 0 && count != expected_))
            return false;
        output_size_.store(count);
        return true;
    }
    // Reached for data without gzip; the copy is skipped when the unscrambled data already lies in
    // the output file.
    if (input != out_) {
        out_->SetPosition(0);
        input->SetPosition(0);
        if (!out_->CopyFrom(*input))
            return false;
    }
    output_size_.store(input->Size());
    return true;
}

} // namespace encdec
