/*
 * Loads the files of coming documents on a second thread and hands them to the pass from memory.
 * Run fills held_ in document order, while Take and Has go through Reach, which moves asked_
 * forward and drops what lies before it. mutex_ guards held_, held_bytes_, asked_ and the two
 * flags; documents_ and where_ stay unchanged once the thread runs and are read without regard to
 * it.
 */
#include "dbprocessor/scan/readahead.h"

#include "platform/base/memstream.h"

bool ReadHandOff(const std::string& path, std::string& bytes)
{
    platform::TMemoryStream stream;
    if (!stream.LoadFromFile(path))
        return false;
    bytes.assign(stream.Memory(), static_cast<std::size_t>(stream.Size()));
    return true;
}

cREADAHEAD::cREADAHEAD(std::vector<std::vector<std::string>> documents, std::size_t budget)
    : documents_(std::move(documents)), budget_(budget)
{
    for (std::size_t d = 0; d < documents_.size(); ++d)
        for (const std::string& path : documents_[d])
            where_.emplace(path, d);
    if (!documents_.empty())
        thread_ = std::thread(&cREADAHEAD::Run, this);
}

cREADAHEAD::~cREADAHEAD()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    moved_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void cREADAHEAD::Release(std::size_t bytes)
{
    held_bytes_ -= bytes;
    // With a budget of 100 bytes, a waiting thread is woken only once 50 or fewer are held.
    if (waiting_ && held_bytes_ <= budget_ / 2) {
        waiting_ = false;
        moved_.notify_one();
    }
}

std::map<std::string, std::string>* cREADAHEAD::Reach(const std::string& path)
{
    const auto at = where_.find(path);
    if (at == where_.end() || at->second < asked_)
        return nullptr; // not of the pass, or passed over and dropped
    // Has comes through here too, so merely asking about a file of document 5 drops documents 3
    // and 4 for good.
    asked_ = at->second;
    std::size_t dropped = 0;
    const auto end = held_.lower_bound(asked_);
    for (auto it = held_.begin(); it != end; ++it)
        for (const auto& file : it->second)
            dropped += file.second.size();
    held_.erase(held_.begin(), end);
    Release(dropped);
    const auto files = held_.find(asked_);
    return files == held_.end() ? nullptr : &files->second;
}

bool cREADAHEAD::Take(const std::string& path, std::string& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, std::string>* files = Reach(path);
    if (!files)
        return false;
    const auto file = files->find(path);
    if (file == files->end())
        return false;
    bytes = std::move(file->second);
    files->erase(file);
    // The size is taken from bytes, because the held string has been moved from and erased.
    Release(bytes.size());
    return true;
}

bool cREADAHEAD::Has(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, std::string>* files = Reach(path);
    return files && files->count(path) > 0;
}

void cREADAHEAD::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t d = 0; d < documents_.size(); ++d) {
        // The budget is tested before a document is read, not after, so the bytes held can exceed
        // it by that document's files.
        if (held_bytes_ >= budget_) {
            waiting_ = true;
            moved_.wait(lock, [&] { return ending_ || !waiting_; });
        }
        if (ending_)
            return;
        if (d < asked_)
            continue; // the pass is past it
        // The files are read without the lock, so Take and Has need not wait for the disk.
        lock.unlock();
        std::map<std::string, std::string> files;
        for (const std::string& path : documents_[d]) {
            std::string bytes;
            if (ReadHandOff(path, bytes))
                files.emplace(path, std::move(bytes));
        }
        lock.lock();
        // asked_ may have moved on during the reading; a document already passed over would only
        // use up budget.
        if (d >= asked_ && !files.empty()) {
            for (const auto& file : files)
                held_bytes_ += file.second.size();
            held_.emplace(d, std::move(files));
        }
    }
}
