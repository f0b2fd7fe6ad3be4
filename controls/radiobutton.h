#pragma once

#include "universalcontrol.h"

#include <QRadioButton>

namespace CustomControls {

// A radio button bound like a check box. Its editability is the checkable property, so a
// read-only button is unchecked and reads 0 whatever it is given.
class RadioButton : public QRadioButton, public UniversalControl
{
    Q_OBJECT

public:
    explicit RadioButton(QWidget *parent = nullptr);
    ~RadioButton() override;

    bool isEditable() const override { return isCheckable(); }
    void setEditable(bool editable) override { setCheckable(editable); }
    void setValue(double value) override;
    double value() const override;
    QMetaMethod activationSignal() const override;
    void setDescription(const QString &text) override { setToolTip(text); }

    QString description() const { return toolTip(); }
    QString caption() const { return text(); }
    void setCaption(const QString &caption) { setText(caption); }

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace CustomControls
