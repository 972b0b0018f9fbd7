// ThreadedPostData: PostData on a worker thread while the calling thread's
// Qt events keep flowing.
#include "package/function/teskfunction.h"

#include "platform/proc/thread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

class PostDataThread : public platform::TThread {
public:
    std::string Url;
    std::deque<std::string> Names;
    std::deque<std::string> Values;
    std::string Referrer;
    std::string* Response = nullptr;
    platform::DWORD* Error = nullptr;
    int PostResult = 0;
    // Written after PostResult (release), read by the caller (acquire).
    std::atomic<bool> Done{false};

    ~PostDataThread() override { WaitFor(); }

protected:
    void Execute() override
    {
        platform::SetCurrentThreadName("PostDataThread");
        PostResult = TTeskFunction::PostData(Url, Names, Values, Error, Response, Referrer) ? 1 : 0;
        Done.store(true, std::memory_order_release);
    }
};

// The calling thread's pending events, when it is the thread of a Qt event
// loop.
void PumpEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

} // namespace

bool TTeskFunction::ThreadedPostData(const std::string& url, const std::deque<std::string>& names,
                                     const std::deque<std::string>& values, platform::DWORD* error,
                                     std::string* reply, std::string referrer)
{
    std::unique_ptr<PostDataThread> thread;
    try {
        thread = std::make_unique<PostDataThread>();
        thread->Url = url;
        thread->Names = names;
        thread->Values = values;
        thread->Referrer = std::move(referrer);
        thread->Response = reply;
        thread->Error = error;
        thread->Resume();
        while (!thread->Done.load(std::memory_order_acquire)) {
            // The worker's end wakes the wait at once; events flow every
            // 100 ms meanwhile.
            thread->WaitForEnd(100);
            PumpEvents();
        }
        const bool result = thread->PostResult != 0;
        thread.reset();
        return result;
    } catch (...) {
        // The thread object waits for its thread's end as it goes.
        thread.reset();
        return false;
    }
}
