#pragma once

#include <QByteArray>

namespace corvane::test {

// LC_CTYPE switched to another locale for the object's lifetime (the
// character set of the files the program writes follows it).
class CharacterLocale final {
public:
    explicit CharacterLocale(const char *name);
    ~CharacterLocale();
    CharacterLocale(const CharacterLocale &) = delete;
    CharacterLocale &operator=(const CharacterLocale &) = delete;

    // False when the locale is not on this machine (see localedef).
    bool isSet() const { return m_set; }

private:
    QByteArray m_previous;
    bool m_set = false;
};

} // namespace corvane::test
