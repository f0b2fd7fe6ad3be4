#pragma once

#include "universalcontrol.h"

#include <QLineEdit>

#include <memory>

class QActionGroup;
class QMenu;

namespace CustomControls {

// An edit of a real number with a fixed number of decimals and, in engineering format, a prefix
// letter of a power of a thousand ("4.70k"). It reads "1.5k", "4k7" and plain numbers; arrow keys
// and the wheel step it as typing would (marked, not yet taken; a read-only edit ignores them, and
// the wheel steps only the edit that has the keyboard, any other turn going on to what holds it),
// Escape returns to the value shown before the edit, and Return or leaving the field activates a
// changed value once, whether typed, stepped or written with setText.
class RealEdit : public QLineEdit, public UniversalControl
{
    Q_OBJECT

public:
    static constexpr int MaxPrecision = 17;

    explicit RealEdit(QWidget *parent = nullptr);
    ~RealEdit() override;

    // Clamped to 0..MaxPrecision; the value is written again with the new count.
    void setPrecision(int count);
    int precision() const { return m_precision; }
    double step() const { return m_step; }
    void setEngineering(bool on) { m_engineering = on; }
    bool isEngineering() const { return m_engineering; }
    // Hides QLineEdit::isModified: true while the text holds a change not yet activated.
    bool isModified() const { return m_modified; }
    QString description() const { return toolTip(); }
    // The index in "GMk munp" of the prefix that the text last read or written carries.
    int prefixIndex() const { return m_prefixIndex; }

    bool isEditable() const override { return !isReadOnly(); }
    void setEditable(bool editable) override { setReadOnly(!editable); }
    void setValue(double value) override;
    double value() const override;
    QMetaMethod activationSignal() const override;
    void setDescription(const QString &text) override { setToolTip(text); }
    // A prefix letter in the form's text turns engineering on; without one and with engineering
    // off, the decimals of the text set the precision.
    void initFromText() override;

    // The number a text stands for; the prefix index it carries goes to *prefix when given.
    static double parseText(const QString &text, int *prefix = nullptr);
    // The text of a value as the edit writes it; the prefix index used goes to *prefix.
    static QString formatValue(double value, int precision, bool engineering,
                               int *prefix = nullptr);
    // The number of characters after the first "." of text, 0 without one.
    static int decimalsOf(const QString &text);

    // The wheel remainder is shared by all real-number edits; tests start from zero.
    static void resetWheelAccumulator();

signals:
    void signal_activated();

private slots:
    void slot_CustomPrecision();
    void slot_TextChanged();
    void slot_triggered();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void markModified();
    void clearMark();
    // Up, Down and the wheel: the stepped value stands as a typed one, marked and taken on
    // Return or leaving the field; Escape goes back to the value before the first step.
    void stepTo(double stepped);

    mutable int m_prefixIndex = 3;
    int m_precision = 2;
    double m_step = 0.01;
    bool m_modified = false;
    double m_restoreValue = 0.0;
    bool m_engineering = true;
    bool m_focused = false;
    // setValue is writing the text: the change is a refresh, not an edit
    bool m_showingValue = false;
    // the text shown before the latest change, for the value Escape returns to
    QString m_shownText;
    QActionGroup *m_actionGroup = nullptr;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace CustomControls
