// The event log the XML parser tests keep.
#ifndef KALIX_TESTS_KXSHARED_XML_TEST_LOG_H
#define KALIX_TESTS_KXSHARED_XML_TEST_LOG_H

#include <string>
#include <vector>

// Logs a piece of character data as "t:<text>", merged with a text line just
// before it, so that logs of differently chunked input compare equal.
inline void logText(std::vector<std::string>& log, char const* data, unsigned int len)
{
    std::string const text(data, len);
    if (!log.empty() && log.back().compare(0, 2, "t:") == 0)
        log.back() += text;
    else
        log.push_back("t:" + text);
}

#endif
