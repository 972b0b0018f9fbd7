// The hand-off files of a pass, read ahead of it on a thread of its own:
// while the pass waits for the database server with one group, the files
// of the next groups are read, so the server's work and the reading no
// longer take turns.
//
// The pass gives its documents in the order it takes them, each with its
// files (a text and its properties, or the properties alone). A file is
// given out once; a document the pass passed over is dropped once the
// pass asks for a later one. What is held is bounded by a number of bytes
// (the thread waits while that much is held, until half is free again). A
// file the thread has not come to yet, or could not read, is read by the
// pass itself, which reports what it finds. Hand-off files are complete
// when they are put in place and are not written again, so what was read
// ahead is what the pass would read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// The whole of a hand-off file, as the pass and its read-ahead read it;
// false (the last error set) when it cannot be read.
bool ReadHandOff(const std::string& path, std::string& bytes);

class cREADAHEAD {
public:
    cREADAHEAD(std::vector<std::vector<std::string>> documents, std::size_t budget);
    // Stops after the file being read and ends the thread.
    ~cREADAHEAD();
    cREADAHEAD(const cREADAHEAD&) = delete;
    cREADAHEAD& operator=(const cREADAHEAD&) = delete;

    // True when the file was read ahead: bytes holds it, and it is not
    // given again. False when it was not (yet): the caller reads it
    // itself, as it would without the read-ahead.
    bool Take(const std::string& path, std::string& bytes);
    // True when the file was read ahead and not taken yet.
    bool Has(const std::string& path);

private:
    void Run();
    // The files read ahead of the document of path and not taken (null:
    // none), after dropping the documents before it and letting the thread
    // go on. Under mutex_.
    std::map<std::string, std::string>* Reach(const std::string& path);

    // Takes what the pass has now and the bytes of what it drops. Under
    // mutex_.
    void Release(std::size_t bytes);

    const std::vector<std::vector<std::string>> documents_;
    const std::size_t budget_;
    // Where each path is: its document.
    std::unordered_map<std::string, std::size_t> where_;

    std::mutex mutex_;
    std::condition_variable moved_;
    // The files read and not taken, by document.
    std::map<std::size_t, std::map<std::string, std::string>> held_;
    std::size_t held_bytes_ = 0;
    std::size_t asked_ = 0; // the document the pass asked for last
    // The thread waits, with the budget spent, until half of it is free
    // again, so that it is woken seldom.
    bool waiting_ = false;
    bool ending_ = false;
    std::thread thread_;
};
