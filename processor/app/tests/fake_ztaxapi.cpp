// A stand-in for the spooler client with its two exports the processor
// binds: each answers with a number that tells the tests which one ran.
extern "C" {

int maicomm2(const char* id, const char* host, const char* data, int length, char* reply, int capacity,
             int seconds) __asm__("_maicomm2");
int maicomm2(const char*, const char*, const char*, int length, char*, int, int)
{
    return 2000 + length;
}

int maicomm3(const char* id, const char* host, const char* body, int length, char* reply, int* size, int seconds,
             int command) __asm__("_maicomm3");
int maicomm3(const char*, const char*, const char*, int, char*, int*, int, int command)
{
    return 3000 + command;
}
}
