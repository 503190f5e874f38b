// LogCapture: collects the log lines the system composes while it exists.
//
// It is the log's observer for its lifetime and puts back the previous observer after; only
// one capture may exist at a time.
#pragma once

#include <string>
#include <vector>

#include "QvLogServer.h"

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void onLine(const char* line);

    std::vector<std::string> m_lines;
    QvLogServer::Observer m_previous;
};
