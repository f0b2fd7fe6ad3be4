#pragma once

#include "applet.h"
#include "register.h"
#include "variable.h"

#include <QList>
#include <QPair>
#include <QVariantList>

#include <functional>

namespace Ui {
class TestApplet;
}

// A small applet with a form, the pattern every panel follows: a register REG01 (MOTEN, MODE[4],
// a read-only REV[2], SPARE[9]), a read-only register STAT, a variable Freq (0 to 100) and a
// read-only variable Level, functions WriteREG01 and Sum, and a form whose controls bind to them
// (see testapplet.ui). It records what the base class asks of it.
class TestApplet : public Applet
{
    Q_OBJECT

public:
    explicit TestApplet(QWidget *parent = nullptr);
    ~TestApplet() override;

    bool init() override;
    QVariant run(const QString &function, const QVariant &a1, const QVariant &a2,
                 const QVariant &a3, const QVariant &a4, const QVariant &a5) override;
    bool accessParameter(int direction, const QString &name) override;
    void suspend() override { ++suspended; }
    void resume() override { ++resumed; }

    // A widget of the form by its object name (see testapplet.ui).
    template<typename T>
    T *child(const char *objectName) const
    {
        return findChild<T *>(QLatin1String(objectName));
    }
    void setFixedSizeFlags(bool width, bool height)
    {
        fixedWidth = width;
        fixedHeight = height;
    }
    QStringList busy() const { return busyNames; }

    Register reg01;
    Register stat;
    Variable freq;
    Variable level;

    // what init() returns
    bool initResult = true;
    // what accessParameter answers, and an optional action it runs first (e.g. a write of its own)
    bool accessResult = false;
    std::function<void(int direction, const QString &name)> onAccess;

    QList<QPair<int, QString>> accesses;
    QList<QPair<QString, QVariantList>> runs;
    int suspended = 0;
    int resumed = 0;
    int localClicks = 0;
    int initCalls = 0;

private slots:
    // joined by name when the applet is initialised
    void on_pbLocal_clicked() { ++localClicks; }

private:
    Ui::TestApplet *ui;
};
