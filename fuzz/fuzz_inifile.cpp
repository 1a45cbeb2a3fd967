// Any bytes as a profile file: parsed, read, written back and parsed again.
// Besides the sanitizers' findings, aborts when what the layer writes is not
// what it promises: UTF-8 with CR LF, read back with the same sections and
// values, and written again byte for byte the same.

#include "Iconv.h"
#include "IniDocument.h"
#include "IniEncoding.h"
#include "IniLimits.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

using namespace corvane::ini;
using namespace Qt::StringLiterals;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool onlyCrLfBreaks(const QByteArray &bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\r' && (i + 1 == bytes.size() || bytes.at(i + 1) != '\n'))
            return false;
        if (bytes.at(i) == '\n' && (i == 0 || bytes.at(i - 1) != '\r'))
            return false;
    }
    return true;
}

const QStringList Keys{u"section"_s, u"hostName"_s, u"passWord"_s, u"database10"_s, u"k"_s, u"x"_s};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    IniDocument document = IniDocument::parse(bytes);
    const QStringList names = document.sectionNames();

    const QByteArray written = document.serialize();
    check(corvane::text::isValidUtf8(written));
    check(onlyCrLfBreaks(written));
    const IniDocument again = IniDocument::parse(written);
    check(again.sectionNames() == names);
    check(again.serialize() == written);
    for (qsizetype i = 0; i < names.size() && i < 64; ++i) {
        for (const QString &key : Keys) {
            const auto value = document.value(names.at(i), key);
            check(value == again.value(names.at(i), key));
            if (value)
                (void)leftAtCharBoundary(*value, ValueBufferSize - 1);
        }
    }

    // A change reads back as written, and erasing removes every copy.
    const QString section = names.isEmpty() ? u"本番"_s : names.constFirst();
    check(document.setValue(section, u"hostName"_s, u"db01"_s));
    check(document.value(section, u"hostName"_s) == QByteArray("db01"));
    check(!document.setValue(section, u"hostName"_s, u"a\nb"_s));
    check(IniDocument::parse(document.serialize()).value(section, u"hostName"_s) == QByteArray("db01"));
    check(document.eraseSection(section));
    check(!document.hasSection(section));
    check(!IniDocument::parse(document.serialize()).hasSection(section));
    return 0;
}
