// Day-log texts that other programs read back: the control program's
// request chart and time count find the documents of a day by these lines,
// so the programs that write them and the reader share one spelling.
#pragma once

// The listener, when it has stored a job: the document's sequence number
// and the bytes received.
inline constexpr char kLogJobStored[] = "Completed %d, got %d bytes";
// What the reader matches of it: the message begins with it, the number
// follows.
inline constexpr char kLogJobStoredLead[] = "Completed ";

// The processor, when it takes a captured spool file into batch
// separation: the lead, " for ", and the file's path.
inline constexpr char kLogBatchLead[] = "About to call preprocForBatch";
// The processor, when a print action's working file is printed: the lead,
// a blank, and the working file's path.
inline constexpr char kLogPrintedLead[] = "Finished printing";

// The names of a document's files that those lines carry: the captured
// spool file "orvik_<n>.txt", its working files "!orvik_<n>.tx1", ".tx2".
inline constexpr char kSpoolFileLead[] = "orvik_";
inline constexpr char kWorkingFileLead[] = "!orvik_";
