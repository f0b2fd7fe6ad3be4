#pragma once

#include "universalcontrol.h"

#include <QSlider>

namespace CustomControls {

// A slider bound to an integer. It activates while the user drags its handle; keyboard, wheel
// and program changes do not activate it. The wheel moves it only once it has the keyboard
// (wheelguard.h).
class Slider : public QSlider, public UniversalControl
{
    Q_OBJECT

public:
    explicit Slider(QWidget *parent = nullptr);
    ~Slider() override;

    bool isEditable() const override { return m_editable; }
    // a slider that is not editable ignores mouse presses
    void setEditable(bool editable) override { m_editable = editable; }
    // shows v truncated toward zero unless the slider already shows that number
    void setValue(double value) override;
    // the handle's position, which is already the new one while sliderMoved() is delivered
    double value() const override { return sliderPosition(); }
    QMetaMethod activationSignal() const override;
    void setDescription(const QString &text) override { setToolTip(text); }
    // a variable's limits do not narrow a slider; its Qt range is set with setMinimum/setMaximum
    void setRange(double, double) override { }

    QString description() const { return toolTip(); }
    int lastValue() const { return m_lastValue; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_lastValue = 0;
    bool m_editable = true;
};

} // namespace CustomControls
