#pragma once

#include "universalcontrol.h"

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QAbstractButton;
class QBoxLayout;

namespace CustomControls {

// A group box of mutually exclusive buttons built from a list of texts; its value is the index of
// the checked button, and a click on any button activates it.
class ButtonBox : public QGroupBox, public UniversalControl
{
    Q_OBJECT

public:
    explicit ButtonBox(QWidget *parent = nullptr);
    ~ButtonBox() override;

    // layoutKind 1 stacks the buttons in a column, any other value in a row; buttonKind 0 makes
    // push buttons, 1 radio buttons, any other kind none. Builds once; later calls add nothing.
    void setButtons(int layoutKind, int buttonKind, const QStringList &texts);
    int buttonCount() const { return int(m_buttons.size()); }
    QAbstractButton *button(int index) const;

    bool isEditable() const override { return m_editable; }
    // A read-only box disables its buttons.
    void setEditable(bool editable) override;
    // Checks the button of the index; an index without a button leaves the check where it is.
    void setValue(double value) override;
    // The index of the checked button, 0 when none is checked.
    double value() const override;
    QMetaMethod activationSignal() const override;
    void disconnectActivated() override;
    void setDescription(const QString &text) override { setToolTip(text); }
    // "@readonly=1" makes the box read-only, "@readonly=0" editable again.
    void setOptions(const QString &options) override;

    QString description() const { return toolTip(); }
    QString caption() const { return title(); }
    void setCaption(const QString &caption) { setTitle(caption); }

signals:
    void signal_clicked();

public slots:
    void slot_on_click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_editable = true;
    bool m_built = false;
    QList<QAbstractButton *> m_buttons;
    QBoxLayout *m_layout = nullptr;
};

} // namespace CustomControls
