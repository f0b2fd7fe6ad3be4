#pragma once

#include "universalcontrol.h"

#include <QProgressBar>

namespace CustomControls {

// A progress bar bound to an integer; it only shows values. It has no activation signal, so
// connectActivated marks it bound and connects nothing.
class ProgressBar : public QProgressBar, public UniversalControl
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);
    ~ProgressBar() override;

    bool isEditable() const override { return false; }
    void setEditable(bool) override { }
    void setValue(double value) override;
    double value() const override { return QProgressBar::value(); }
    void setDescription(const QString &text) override { setToolTip(text); }
    // clamps the limits to 0 .. 60000, which the bar can hold
    void setRange(double min, double max) override;

    QString description() const { return toolTip(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace CustomControls
