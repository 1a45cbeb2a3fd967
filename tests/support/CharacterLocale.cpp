/*
 * Keeps a copy of the LC_CTYPE name before switching, since the next setlocale call may overwrite
 * the returned string.
 */
#include "CharacterLocale.h"

#include <clocale>

namespace corvane::test {

CharacterLocale::CharacterLocale(const char *name)
    : m_previous(std::setlocale(LC_CTYPE, nullptr)) {
    m_set = std::setlocale(LC_CTYPE, name) != nullptr;
}

CharacterLocale::~CharacterLocale() {
    std::setlocale(LC_CTYPE, m_previous.constData());
}

} // namespace corvane::test
