// Starting, stopping and replacing the worker threads of the main window.
#include "processor/app/mainform.h"

#include "platform/base/text.h"
#include "processor/parse/parsedirthread.h"
#include "support/environ/environ.h"

void TMainForm::StartThreads()
{
    started_ = true;
    cENVIRON& env = *TheEnviron;
    const bool barcodes = cRUNTIMELIBS::NeedsBarcodeWrapper(*env.Settings());
    if (barcodes && !Libraries.BarcodeWrapper.Loaded())
        Libraries.LoadBarcodeWrapper(env);
    if (!Libraries.TaxClient.Loaded())
        Libraries.LoadTaxClient(env);

    // A definition without an escape definition file of its own uses the
    // one shipped beside the program.
    const std::u16string generic = platform::WideFrom1253(env.ExeDir + "/generic.esc");
    env.UpdateSettings([&](cSETTINGS& s) {
        for (cIFKEYMAP& definition : s.Maps)
            if (definition.EscFile.empty())
                definition.EscFile = generic;
    });

    const std::size_t definitions = env.Settings()->Maps.size();
    for (std::size_t i = 0; i < definitions; ++i) {
        auto thread = std::make_unique<TProcDirThread>(static_cast<int>(i));
        thread->Resume();
        ProcDirThreads.push_back(std::move(thread));
    }
    for (std::size_t i = 0; i < definitions; ++i) {
        if (env.Settings()->Maps[i].ScanFolder.empty())
            continue;
        auto thread = std::make_unique<TParseDirThread>(static_cast<int>(i));
        thread->Resume();
        ParseDirThreads.push_back(std::move(thread));
    }

    const std::size_t started = ProcDirThreads.size() + (Ps2PdfThread ? 1 : 0);
    env.LogMessage("Did start " + std::to_string(started) + " threads");

    if (!barcodes && Libraries.BarcodeWrapper.Loaded())
        Libraries.FreeBarcodeWrapper();
}

void TMainForm::StopAllThreads()
{
    if (stopping_)
        return;
    stopping_ = true;
    cENVIRON& env = *TheEnviron;
    env.LogMessage("Stopping threads...");
    for (auto& thread : ProcDirThreads) {
        env.LogMessage("StopAllThreads: about to stop TProcDirThread");
        thread->Terminate();
    }
    for (auto& thread : ParseDirThreads) {
        env.LogMessage("StopAllThreads: about to stop TParseDirThread");
        thread->Terminate();
    }

    // Print threads: the map lets go of each; a folder thread that still
    // waits for one keeps it until it has read its result.
    if (env.PrintThreadsLock) {
        env.PrintThreadsLock->Acquire();
        for (auto& [printer, thread] : env.PrintThreads) {
            thread->Terminate();
            env.LogMessage("Requested stop PrintThread for " + printer);
            thread->WaitFor();
        }
        env.PrintThreads.clear();
        env.PrintThreadsLock->Release();
    }

    platform::Sleep(StopPauseMs);

    for (auto& thread : ProcDirThreads) {
        thread->Terminate();
        thread->WaitFor();
    }
    ProcDirThreads.clear();
    for (auto& thread : ParseDirThreads) {
        thread->Terminate();
        thread->WaitFor();
    }
    ParseDirThreads.clear();
    if (Ps2PdfThread) {
        Ps2PdfThread->Terminate();
        Ps2PdfThread->WaitFor();
        Ps2PdfThread.reset();
        env.LogMessage("Stopped ps2pdfx thread");
    }
    env.LogMessage("All threads stopped");
    stopping_ = false;
}

void TMainForm::ReloadSettings()
{
    StopAllThreads();
    cENVIRON& env = *TheEnviron;
    env.RegReadSettings();
    env.RegReadBatchData();
    env.RegReadEafdss();
    env.RegReadUpdService();
    StartThreads();
}

void TMainForm::XmlFileReload(std::uintptr_t index)
{
    cENVIRON& env = *TheEnviron;
    // A request from a thread that a reload has replaced may name a
    // definition that is gone, or another one at its place: only an index
    // that has a definition and a running thread is served.
    if (index >= env.Settings()->Maps.size() || index >= ProcDirThreads.size()) {
        env.LogMessage("XmlFileReload: no folder thread at index " + std::to_string(index) + ", request ignored");
        return;
    }
    env.LogMessage("XmlFileReload: about to stop TProcDirThread " + std::to_string(index));
    ProcDirThreads[index].reset();
    ProcDirThreads[index] = std::make_unique<TProcDirThread>(static_cast<int>(index));
    ProcDirThreads[index]->Resume();
}
