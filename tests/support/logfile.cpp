#include "support/logfile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/debug.h"

void StartTestLog()
{
    // A run that logs nothing must not show the previous run's lines.
    std::remove("ZKPCERR.LOG");
    DEBUG_ResetForTest();
}

std::string TestLog()
{
    std::ifstream in("ZKPCERR.LOG", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string log = s.str();
    auto pos = log.find("\n\n\n");
    return pos == std::string::npos ? std::string() : log.substr(pos + 3);
}
