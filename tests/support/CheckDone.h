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

// Sends every pending change of the data set and fails the test unless the
// server took them all, `count` in number; a refusal shows the server's words.
#define CHECK_APPLIED(dataSet, count)                                                                        \
    do {                                                                                                     \
        const auto result_ = (dataSet).applyUpdates();                                                       \
        QVERIFY2(result_.refused == 0, qPrintable(result_.firstRefusal));                                    \
        QCOMPARE(result_.applied, count);                                                                    \
    } while (false)
