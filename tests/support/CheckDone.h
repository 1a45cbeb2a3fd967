#pragma once

#include <QString>
#include <QTest>

// Fails the test with the text when it is not empty: fixture steps return an
// error text, empty on success, so a failed step shows what went wrong.
#define CHECK_DONE(expression)                                                                               \
    do {                                                                                                     \
        const QString problem_ = (expression);                                                               \
        QVERIFY2(problem_.isEmpty(), qPrintable(problem_));                                                  \
    } while (false)
