#pragma once

#include "myswitch.h"
#include "universalcontrol.h"

namespace CustomControls {

// The image switch as a bound control: its value is the value of its current state. A form
// picks the model, angle and mirroring through the caption, which takes effect when the applet
// binds the switch.
class Switch : public MySwitch, public UniversalControl
{
    Q_OBJECT
    Q_PROPERTY(Model model READ modelProperty WRITE setModelProperty)
    Q_PROPERTY(int currentState READ currentState WRITE setCurrentState)
    Q_PROPERTY(double angle READ angle WRITE setAngle)
    Q_PROPERTY(bool mirroredX READ mirroredX WRITE setMirroredX)
    Q_PROPERTY(bool mirroredY READ mirroredY WRITE setMirroredY)

public:
    // the rows of the model table
    enum Model {
        Toggle = 0,
        Selector2 = 1,
        Selector3 = 2,
        Selector4 = 3,
        Signal = 4,
        OnOff = 5,
        OffOn = 6,
        Buffer = 7,
        Button = 8,
        ButtonRed = 9,
        LedRed = 10,
        LedGreen = 11,
        LedGreenRed = 12,
    };
    Q_ENUM(Model)

    explicit Switch(QWidget *parent = nullptr);
    ~Switch() override;

    Model modelProperty() const { return Model(model()); }
    void setModelProperty(Model model) { setModel(int(model)); }

    bool isEditable() const override { return !isReadOnly(); }
    void setEditable(bool editable) override { setReadOnly(!editable); }
    // selects the state whose value is v truncated toward zero
    void setValue(double value) override;
    double value() const override { return currentState(); }
    QMetaMethod activationSignal() const override;
    void setDescription(const QString &text) override { storeDescription(text); }
    // applies the caption: "[TYPE],angle,mirrorX" or "type=[TYPE],angle=..,mirrorX=..,mirrorY=.."
    void initFromText() override;

    // the model row of a caption type such as "[RED]", or -1
    static int modelForType(const QString &type);
    QString toolTipText() const;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace CustomControls
