/* The spooler client library, libztaxapi.so: what a program that loads it
 * needs to call it.
 *
 * The library carries one request per call over TCP to a peer that speaks
 * the spooler protocol (the network listener of a machine of the system,
 * port 20004, or the tax-signing spooler, port 20100): a 64-byte request
 * header and a payload go out, an 8-byte reply header and the reply come
 * back. Callers load it by path with dlopen and look its functions up by
 * their exported names, which begin with an underscore ("_maicomm2") as
 * the library's Windows callers know them; the standard-call twins
 * ("maicomm2sc") are the same functions under a second name.
 *
 * Texts are single-byte (code page 1253 for this system's peers) and
 * NUL-terminated; the UTF-16 form takes and gives char16_t text. The
 * caller owns every buffer. Every function returns one of the result
 * codes below. */
#ifndef ORVIK_ZTAXAPI_H
#define ORVIK_ZTAXAPI_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZTAX_OK = 0,
    ZTAX_ERR_START = -1,     /* sockets unavailable, or a host text of 256 characters or more */
    ZTAX_ERR_SOCKET = -2,    /* no socket could be made */
    ZTAX_ERR_HOST = -3,      /* the host name is unknown */
    ZTAX_ERR_NO_FILE = -5,   /* the payload file does not exist */
    ZTAX_ERR_OPEN_FILE = -6, /* the payload file cannot be read */
    ZTAX_ERR_SEND = -7,      /* the request did not go out whole (error, time-out) */
    ZTAX_ERR_HEADER = -8,    /* no valid reply header arrived (closed, time-out, negative length) */
    ZTAX_ERR_SHORT = -9,     /* the reply ended before its announced length */
    ZTAX_ERR_TOO_LONG = -10, /* the reply is longer than the buffer (or the reply limit);
                                the length argument holds the needed size */
    /* A request whose string id begins with "!" went out whole and its reply
     * was not waited for: the peer has the request. The UTF-16 form also
     * returns it when a text cannot be converted. */
    ZTAX_SENT_NO_REPLY = -11,
    ZTAX_ERR_CONVERT = -12,    /* the UTF-16 form could not convert the reply */
    ZTAX_ERR_CREATE = -13,     /* the reply file could not be made */
    ZTAX_ERR_WRITE = -16,      /* writing the reply file failed */
    ZTAX_ERR_EXCEPTION = -17,  /* the split form failed inside */
    ZTAX_NO_SEPARATOR = 100069, /* the split form's reply holds no ';' */
    ZTAX_CONNECT_ERROR = 200000 /* plus the socket error of a failed connect (10061 refused, 10060 time-out) */
    /* Any other non-zero value is the status the peer answered. */
};

/* The exported functions, as callers bind them.
 *
 * stringId: the request's id (at most 44 characters reach the peer); a
 *   leading "!" asks not to wait for the reply; null only switches the
 *   library's verbose log on.
 * host: "name-or-address[:port]", under 256 characters (port 20100 when
 *   none is given).
 * data/inlen: inlen bytes of payload. With inlen 0, data may be a keyword
 *   of the tax-signing spooler ("QUERY_VERSION" ...); in the full forms
 *   (_maicomm3, _maicomm4, _maicomm4W, _maicomm5) any other text names a
 *   file whose bytes are sent. The document forms (_maicomm, _maicomm2)
 *   never read a file: inlen 0 sends no payload.
 * out/outlen: the reply buffer and its size; a size of 0 makes out the
 *   name of a file that receives the reply.
 * timeout: seconds for each wait on the peer (connect, each send, each
 *   receive); 0 waits up to the library's configured limit.
 * ex_command: 1 sends command 2, 2 sends 3, larger values themselves. */
typedef int (*ztax_maicomm_fn)(const char* stringId, const char* host, const char* data, int inlen, char* out,
                               int outsize);
typedef int (*ztax_maicomm2_fn)(const char* stringId, const char* host, const char* data, int inlen, char* out,
                                int outsize, int timeout);
typedef int (*ztax_maicomm3_fn)(const char* stringId, const char* host, const char* data, int inlen, char* out,
                                int* outlen, int timeout, int ex_command);
typedef int (*ztax_maicomm4_fn)(int stationId, int requestId, const char* stringId, const char* host,
                                const char* data, int inlen, char* out, int* outlen, int timeout, int ex_command);
typedef int (*ztax_maicomm4W_fn)(int stationId, int requestId, const char16_t* stringId, const char16_t* host,
                                 const char16_t* data, int inlen, char16_t* out, int* outlen, int timeout,
                                 int ex_command);
typedef int (*ztax_maicomm5_fn)(int stationId, int requestId, const char* stringId, const char* host,
                                const char* data, int inlen, char* out, int* outlen, char* dst, int timeout,
                                int ex_command);

#ifdef __cplusplus
}
#endif

#endif
