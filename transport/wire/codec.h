// The job threads that encode a body for sending (EncCmpThread: gzip at
// level 9 and/or scrambling, as the transport type says) and decode a
// received one (DecUncmpThread: unscrambling and/or gunzip).
//
// Input and output are each a file name or a caller's stream; the same
// stream (or the same file name) may be both, an in-place job. Streams the
// caller gives stay the caller's; files and streams the job opens or makes
// are its own and go with it. Bodies up to 300,000 bytes are worked in
// memory, larger ones through temporary files of the library, which are
// deleted on every path.
//
// A caller creates a job (running, or suspended and then Resume), waits for
// its end (WaitFor), reads IsSuccessful and GetOutputSize, then the output.
// In place, the result is written over the stream from its start: it is
// emptied first only before gunzipping, so old bytes may remain past
// GetOutputSize.
#pragma once

#include "transport/wire/header.h"
#include "transport/wire/stream.h"

#include "platform/proc/thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace encdec {

// Bodies up to this many bytes stay in memory.
inline constexpr std::int64_t MEMORY_BODY_LIMIT = 300000;

class BaseThread : public platform::TThread {
public:
    BaseThread(bool create_suspended, TransportType type);
    ~BaseThread() override;

    // Resets output size, success, finished and loaded-copy flags; 0.
    int StartingJobs();
    bool IsSuccessful() const { return success_.load(); }
    bool IsFinished() const { return finished_.load(); }
    std::int64_t GetOutputSize() const { return output_size_.load(); }

protected:
    void SetInput(const std::string& name) { input_kind_ = 0, input_name_ = name; }
    void SetInput(TStream* stream) { input_kind_ = 2, input_stream_ = stream; }
    void SetOutput(const std::string& name) { output_kind_ = 0, output_name_ = name; }
    void SetOutput(TStream* stream) { output_kind_ = 2, output_stream_ = stream; }
    // Last act of a constructor: the job may start.
    void MarkReady(bool create_suspended);

    // The common frame of both jobs: waits for the ready flag, prepares,
    // runs Work unless there is nothing to do, catches every error, cleans
    // up and sets the finished flag.
    void Execute() final;
    virtual bool Work() = 0;

    // Opens input and output as the job's streams (in_ and out_).
    bool OpenStreams();
    // The store for a working copy of size bytes: a new memory stream, or a
    // new temporary file with the extension.
    TStream* WorkingStore(std::int64_t size, const std::string& ext, bool output_file_allowed);

    TransportType type_;
    TStream* in_ = nullptr;  // the working input
    TStream* out_ = nullptr; // the output
    std::atomic<std::int64_t> output_size_{0};

private:
    bool PrepareJob(bool& nothing_to_do);
    void Cleanup();

    std::atomic<bool> ready_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> success_{false};
    bool loaded_copy_ = false;
    int input_kind_ = 0;
    int output_kind_ = 0;
    std::string input_name_;
    std::string output_name_;
    TStream* input_stream_ = nullptr;
    TStream* output_stream_ = nullptr;

    // What the job owns.
    std::unique_ptr<TMemStream> loaded_;    // in-place file job: the file's bytes
    std::unique_ptr<TMemStream> copy_;      // in-place stream job: the stream's bytes
    std::unique_ptr<TFileStream> in_file_;
    std::unique_ptr<TFileStream> out_file_;
    std::unique_ptr<TStream> stores_[3];
    TTempFile temps_[3];
    int next_store_ = 0;
};

class EncCmpThread : public BaseThread {
public:
    // Input and output are each a file name or a stream; the ready flag is
    // set last.
    template <class In, class Out>
    EncCmpThread(bool create_suspended, TransportType type, const In& input, const Out& output)
        : BaseThread(create_suspended, type)
    {
        SetInput(input);
        SetOutput(output);
        MarkReady(create_suspended);
    }
    ~EncCmpThread() override;

    // Scrambles the whole input into output with fresh 256-byte keys; false
    // when a stream is missing, the output is not empty, or the work fails.
    static bool EncryptStream(TStream* input, TStream* output);

protected:
    bool Work() override;
};

class DecUncmpThread : public BaseThread {
public:
    template <class In, class Out>
    DecUncmpThread(bool create_suspended, TransportType type, const In& input, const Out& output)
        : BaseThread(create_suspended, type)
    {
        SetInput(input);
        SetOutput(output);
        MarkReady(create_suspended);
    }
    ~DecUncmpThread() override;

    // Bounds of the gunzip step, set before the job runs: it fails once the
    // output would pass max_output bytes (0: no bound) or, when expected is
    // above 0, expected bytes, and when its length differs from expected.
    void SetLimits(std::int64_t max_output, std::int64_t expected);

    // Unscrambles the whole input into output; false when a stream is
    // missing, the output is not empty, or the frame is not valid.
    static bool DecryptStream(TStream* input, TStream* output);

protected:
    bool Work() override;

private:
    std::int64_t max_output_ = 0;
    std::int64_t expected_ = 0;
};

// gzip (level 9) of the whole input from its position into output at its
// position; the bytes written, or -1. stop is polled between blocks.
std::int64_t GzipStream(TStream& input, TStream& output, const std::function<bool()>& stop = {});
// gunzip of the whole input from its position into output at its position:
// every member of the input, complete. The bytes written, or -1 when the
// data is not gzip, is truncated or corrupt, or would pass max_output (0:
// no bound).
std::int64_t GunzipStream(TStream& input, TStream& output, std::int64_t max_output,
                          const std::function<bool()>& stop = {});

} // namespace encdec
