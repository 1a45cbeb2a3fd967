#pragma once

#include <QString>

namespace corvane {
class ClientDataSet;
} // namespace corvane

namespace corvane::test {

// Every column of the data set as the CSV export writes it, in UTF-8 and
// the machine's locale; a walk that did not complete gives its reason.
QString csvText(ClientDataSet &dataSet);

} // namespace corvane::test
