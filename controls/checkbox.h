#pragma once

#include "universalcontrol.h"

#include <QCheckBox>

namespace CustomControls {

// A check box bound to one bit or one-bit field: value 1 when ticked, 0 when not. Its activation is
// clicked(), so a value set by the program never activates it.
class CheckBox : public QCheckBox, public UniversalControl
{
    Q_OBJECT

public:
    explicit CheckBox(QWidget *parent = nullptr);
    ~CheckBox() override;

    bool isEditable() const override { return m_editable; }
    // A read-only box looks the same but ignores clicks, Space and its mnemonic.
    void setEditable(bool editable) override { m_editable = editable; }
    // Any value other than 0 (NaN included) ticks the box; emits toggled() but never clicked().
    void setValue(double value) override;
    double value() const override;
    QMetaMethod activationSignal() const override;
    void setDescription(const QString &text) override { storeDescription(text); }

    // The tooltip text for the box's current name and description.
    QString toolTipText() const;

signals:
    void doubleClick();
    void signal_activated();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_editable = true;
};

} // namespace CustomControls
