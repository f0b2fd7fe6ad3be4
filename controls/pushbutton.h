#pragma once

#include "universalcontrol.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QVariant>

namespace CustomControls {

// The parts of a function call "OBJECT.NAME(ARGS)", OBJECT. being optional.
struct FunctionCall
{
    QString object;
    QString function;
    QString arguments;
};

// Splits a whole call: NAME is letters, digits and underscores, ARGS all between its opening
// parenthesis and the closing one that ends the text, and OBJECT all before the last dot that
// such a NAME(ARGS) follows. False, and call left as it may be, when text is no such call.
bool parseFunctionCall(const QString &text, FunctionCall *call);

// A push button bound to an applet function: its accessibleName is a call such as
// "WriteREG01K847()" or "SpiRaw.Transfer(1,2)". A click makes the applet run it; a Ctrl+left
// press on a bound button drags out a snippet that runs the same call.
class PushButton : public QPushButton, public UniversalControl
{
    Q_OBJECT

public:
    explicit PushButton(QWidget *parent = nullptr);
    ~PushButton() override;

    // Hides QWidget::setAccessibleName: a text matching "object.function(arguments)" sets the
    // function, object part and arguments; any text becomes the accessibleName.
    void setAccessibleName(const QString &call);
    QString functionName() const { return m_functionName; }
    QString objectPart() const { return m_objectPart; }
    // The argument text split at "," with empty pieces kept: "()" gives one empty argument.
    QList<QVariant> &arguments() { return m_arguments; }
    const QList<QVariant> &arguments() const { return m_arguments; }
    // The object the button was connected to; the snippet drag starts from it.
    QObject *receiver() const { return m_receiver; }

    bool isEditable() const override { return isCheckable(); }
    void setEditable(bool editable) override { setCheckable(editable); }
    void setValue(double) override { }
    double value() const override { return 0.0; }
    // part 0: the argument text, 1: the function name, 2: the current accessibleName.
    QString bindingName(int part) const override;
    bool connectActivated(const char *member, QObject *receiver) override;
    QMetaMethod activationSignal() const override;
    void setDescription(const QString &text) override { storeDescription(text); }

    QString toolTipText() const;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QVariant> m_arguments;
    QString m_functionName;
    QString m_objectPart;
    QString m_argumentText;
    QPointer<QObject> m_receiver;
};

} // namespace CustomControls
