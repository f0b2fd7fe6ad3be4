#pragma once

#include "universalcontrol.h"

#include <QDial>

namespace CustomControls {

// A dial bound to an integer. It activates when the user turns it, never when the program sets
// its value or range. The wheel turns it only once it has the keyboard (wheelguard.h).
class Dial : public QDial, public UniversalControl
{
    Q_OBJECT

public:
    explicit Dial(QWidget *parent = nullptr);
    ~Dial() override;

    // the dial cannot be made read-only
    bool isEditable() const override { return true; }
    void setEditable(bool) override { }
    // shows v truncated toward zero unless the dial already shows that number
    void setValue(double value) override;
    double value() const override { return QDial::value(); }
    QMetaMethod activationSignal() const override;
    void setDescription(const QString &text) override { setToolTip(text); }
    // clamps the limits to 0 .. 60000, which the dial can hold
    void setRange(double min, double max) override;

    QString description() const { return toolTip(); }
    // the whole number of the last setValue
    int lastValue() const { return m_lastValue; }

signals:
    void signal_activated(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onValueChanged(int value);

    int m_lastValue = 0;
    bool m_programChange = false;
};

} // namespace CustomControls
