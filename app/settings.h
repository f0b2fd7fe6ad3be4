#pragma once

#include "applet.h"

#include <QMap>
#include <QVariant>

class QLineEdit;

namespace Ui {
class Settings;
}

// Every key of the program's settings file as a label and a line edit; a finished edit writes the
// values back. Values are text, whatever their text looks like; only a key the program reads as a
// number takes nothing else. A list stays a list, and a key without a value (the end of the
// "_Path" directory list) keeps having none while its field stays empty.
class Settings : public Applet
{
    Q_OBJECT

public:
    explicit Settings(QWidget *parent = nullptr);
    ~Settings() override;

    // Rebuilds the list from the file as it is now; always true.
    bool init() override;
    QVariant run(const QString &function, const QVariant &a1 = QVariant(),
                 const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                 const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant()) override;
    bool accessParameter(int direction, const QString &name) override;
    void suspend() override { }
    void resume() override { }

    // The text of the key's line edit, or an empty text for a key that is not listed.
    QString value(const QString &key) const;
    // The listed keys in key order.
    QStringList keys() const { return m_entries.keys(); }
    QLineEdit *lineEdit(const QString &key) const;

    // The file the list shows: the program's settings file unless a caller chose another.
    QString filePath() const;
    void setFilePath(const QString &path);

public slots:
    // A field was left or Enter pressed in it: when a text differs from what the file holds, the
    // listed keys are written back as slot_le_returnPressed does. Leaving the fields as they were
    // (closing the window, clicking elsewhere) writes nothing and says nothing.
    void slot_le_editingFinished();
    // Enter in a field: writes the listed keys back, changing only their own lines of the file.
    // A key the user did not change is written only when it has gone from the file; a changed one
    // is written as its text, or refused with a log line when the program reads the key as a
    // number and the text is none.
    void slot_le_returnPressed();

protected:
    // The list is read again each time the window opens, so it shows the file as it is.
    void showEvent(QShowEvent *event) override;

private:
    // how the file stores a value
    enum Kind { NoValue, Text, List, Bytes, Other };
    struct Entry
    {
        QLineEdit *edit = nullptr;
        Kind kind = Text;
        QVariant value; // as last read or written
        QString shown;  // the text that stands for value
    };

    static Kind kindOf(const QVariant &value);
    static QString textOf(Kind kind, const QVariant &value);
    // false when the key is read as a number and text is none
    static bool valueOf(const QString &key, Kind kind, const QString &text, QVariant *result);
    void log(const QString &text);
    bool anyChanged() const;
    void writeBack();

    Ui::Settings *ui;
    QMap<QString, Entry> m_entries;
    QString m_filePath;
};
