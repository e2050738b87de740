// Writes numbered log lines through the library's log, for tests of processes sharing one file:
//   log_writer TAG COUNT
#include "server/log.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const char* tag = argv[1];
    int count = std::atoi(argv[2]);
    // Long enough that a line written in two pieces would show up torn.
    std::string padding(200, '.');
    for (int i = 0; i < count; ++i)
        orv::WriteLog("%s %05d %s end", tag, i, padding.c_str());
    return 0;
}
