// CommaLocale: the process locale switched to one that writes a decimal comma, for as long as
// the object lives, so that a test can show a number text does not follow it.
#pragma once

#include <string>

class CommaLocale {
public:
    // Sets LC_ALL to de_DE.UTF-8, which the test build makes under LOCPATH.
    CommaLocale();
    // Puts back the locale that was in force before, also when the test failed part-way.
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when the locale is not installed: the test then skips, saying so with s_missing.
    bool installed() const { return m_installed; }
    static constexpr const char* s_missing =
        "no decimal-comma locale: the test build makes de_DE.UTF-8 with localedef from the locales package";

private:
    std::string m_previous;
    bool m_installed = false;
};
