// LogCapture: the log observer that fills the current capture.
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The observer is a static function with no object argument, so it reaches the current capture's
// lines through these.
LogCapture* s_active = nullptr;
std::vector<std::string>* s_lines = nullptr;

} // namespace

LogCapture::LogCapture() : m_previous(QvLogServer::observer())
{
    if (s_active)
        ADD_FAILURE() << "only one LogCapture at a time";
    s_active = this;
    s_lines = &m_lines;
    QvLogServer::setObserver(&LogCapture::onLine);
}

LogCapture::~LogCapture()
{
    // The observer goes back first, so no line is sent here once the pointers are null.
    QvLogServer::setObserver(m_previous);
    s_active = nullptr;
    s_lines = nullptr;
}

void LogCapture::onLine(const char* line)
{
    if (s_lines)
        s_lines->emplace_back(line);
}
