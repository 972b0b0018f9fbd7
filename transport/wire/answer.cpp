/*
 * Bounds a server's answer by its header and then turns the body into text. A plain body is taken
 * as it stands; any other known type runs through a DecUncmpThread, which is waited for here.
 */
#include "transport/wire/answer.h"

#include "transport/wire/codec.h"

namespace encdec {

int CheckAnswerHeader(const TCommHeader& header, std::uint32_t max_body)
{
    if (header.WireSize() < HEADER_SIZE)
        return ERR_BAD_ANSWER;
    if (static_cast<std::uint32_t>(header.Size()) > max_body)
        return ERR_BAD_ANSWER;
    return 0;
}

int DecodeAnswerBody(const TCommHeader& header, TMemStream& body, std::uint32_t max_body, std::string& answer)
{
    answer.clear();
    const int type = header.Enccmp();
    if (type == ttPlain) {
        answer = body.AsString();
        return 0;
    }
    if (type > ttPrecompressedScrambled)
        return ERR_BAD_ANSWER;
    // The body is both input and output; the job works from its own copy of the input.
    DecUncmpThread job(true, static_cast<TransportType>(type), &body, &body);
    // Must come before Resume, as the job's thread reads the limits.
    job.SetLimits(max_body, header.UncSize() > 0 ? header.UncSize() : 0);
    job.Resume();
    job.WaitFor();
    if (!job.IsSuccessful())
        return ERR_BAD_ANSWER;
    answer.assign(body.Memory(), static_cast<std::size_t>(job.GetOutputSize()));
    return 0;
}

} // namespace encdec
