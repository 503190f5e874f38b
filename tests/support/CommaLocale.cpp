// CommaLocale: setlocale and back.
#include "CommaLocale.h"

#include <clocale>

// Copies the current locale's name before switching, as a later setlocale may overwrite that
// string; the destructor restores from the copy.
CommaLocale::CommaLocale()
{
    if (const char* current = std::setlocale(LC_ALL, nullptr))
        m_previous = current;
    else
        m_previous = "C";
    m_installed = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_ALL, m_previous.c_str());
}
