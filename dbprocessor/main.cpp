// orvikdb: the database processor ("Orvikdb.Exe").
#include "dbprocessor/app/mainform.h"
#include "support/environ/programhelp.h"

namespace {

const cPROGRAMHELP kHelp{
    "orvikdb", "",
    "The database processor: files the documents of the hand-off folders into their\n"
    "databases (text, properties, word index) and their PDF files into the dated\n"
    "archives; sends the e-mail jobs, imports and signature pictures. It runs until\n"
    "SIGTERM or SIGINT.\n",
    {"ORVIK_ROOT", "TESKLOGD", "SSL_CERT_FILE", "SSL_CERT_DIR"}};

} // namespace

int main(int argc, char** argv)
{
    // A call that AnswerHelpOrVersion has answered ends with exit code 0 and never reaches
    // RunDbProcessor, so asking for help starts no processing. Otherwise the processor's own
    // result becomes the exit code.
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    return RunDbProcessor();
}
