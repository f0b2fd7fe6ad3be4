#pragma once

#include <QKeySequence>
#include <QLineEdit>
#include <QTest>

// Changes the text of a field by keys, as a user does: "cut" takes off its last two characters,
// "append" adds typed at its end, "type over" puts typed in its place, and "paste" copies it,
// types over it and pastes it back. False for a way it does not know.
inline bool editByKeys(QLineEdit *field, const QString &way, const QString &typed)
{
    if (way == QLatin1String("cut")) {
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Backspace);
    } else if (way == QLatin1String("append")) {
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, typed);
    } else if (way == QLatin1String("type over")) {
        field->selectAll();
        QTest::keyClicks(field, typed);
    } else if (way == QLatin1String("paste")) {
        field->selectAll();
        QTest::keySequence(field, QKeySequence::Copy);
        QTest::keyClicks(field, QStringLiteral("7"));
        field->selectAll();
        QTest::keySequence(field, QKeySequence::Paste);
    } else {
        return false;
    }
    return true;
}
