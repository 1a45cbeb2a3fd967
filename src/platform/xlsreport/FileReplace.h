#pragma once

#include <QString>
#include <cstdio>
#include <functional>

namespace corvane::xls {

// Makes `path` hold exactly what `write` writes, or leaves it as it was:
// `write` fills a new file beside the path (returning why it could not, or
// ""); the file is then flushed, synced to the disk and renamed over the
// path. On any failure the new file is removed. Returns why it failed, with
// the system's reason, or "".
QString replaceFile(const QString &path, const std::function<QString(std::FILE *)> &write);

} // namespace corvane::xls
