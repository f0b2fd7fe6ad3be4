#pragma once

#include "universalcontrol.h"

#include <QByteArray>
#include <QComboBox>

namespace CustomControls {

// A combo box whose value is the index of the current item, or, once filled by setItems, the
// datum of the current item; an editable box in that mode takes free numbers written with
// engineering prefixes. Choosing an item or Return activates it, and so does the wheel, but only
// once the box has the keyboard (wheelguard.h).
class ComboBox : public QComboBox, public UniversalControl
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget *parent = nullptr);
    ~ComboBox() override;

    // Hide QComboBox's editable property (whether it has a line edit): these tell whether the user
    // may change the box at all. A read-only box looks the same but takes no mouse, key or wheel.
    bool isEditable() const override { return !m_readOnly; }
    void setEditable(bool editable) override { m_readOnly = !editable; }
    void setValue(double value) override;
    double value() const override;
    QMetaMethod activationSignal() const override;
    void setDescription(const QString &text) override { storeDescription(text); }

    void clearModified();
    bool isModified() const { return m_modified; }
    bool isItemDataMode() const { return m_itemDataMode; }
    bool engineeringFormat() const { return m_engineering; }
    void setEngineeringFormat(bool on) { m_engineering = on; }
    // ";"-separated items; "text::iN", "text::sTEXT" and "text::fX" give an integer, text or real
    // datum, any other item the next running integer. Turns item-data mode on.
    void setItems(const QString &items);
    // Each makes the first matching item current and returns true; false changes nothing.
    bool selectText(const QString &text);
    bool selectData(const QByteArray &data);
    bool selectValue(double value);
    // The index of the first item whose text equals the current text, -1 if none.
    int currentTextIndex() const;
    QString formatEngineering(double value) const;
    double parseEngineering(const QString &text) const;
    // The prefix index that the last engineering text written or read carried.
    int prefixIndex() const { return m_prefixIndex; }
    QString toolTipText() const;

signals:
    void signal_activated();

public slots:
    void slot_activated();
    void slot_TextChanged();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool hasActivatableValue() const;

    mutable int m_prefixIndex = 3;
    bool m_engineering = true;
    bool m_readOnly = false;
    bool m_itemDataMode = false;
    mutable bool m_modified = false;
};

} // namespace CustomControls
