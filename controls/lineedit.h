#pragma once

#include "universalcontrol.h"

#include <QLineEdit>

#include <limits>

class QAction;
class QActionGroup;
class QMenu;

namespace CustomControls {

struct TypedNumber;

// An edit of an unsigned 32-bit integer in base 16, 2 or 10. A prefix typed by the user ("0x",
// "0b", "0d") switches the base. In an edit that stands for no number "#" switches to array mode,
// where the text is left to the caller; in one bound to a register field or a variable, "#"
// starts a text that is no number, and the menu's ARRAY is greyed. A changed text, typed or
// written with setText, is marked blue; Return or leaving the edit activates it once. Return and
// leaving emit editingFinished only where a change or a refused text is pending: a field left as
// it was announces nothing, so the checks a form makes of a field left change nothing. A value
// shown with setValue leaves no mark, nor does any text of a read-only edit. Bound to a variable
// of real numbers, the edit reads and shows a decimal fraction in base 10, and shows a number the
// other bases have no digits for with "0d" before it, without leaving the base chosen: a text
// without a prefix is always in the base chosen. A text that is no number is refused where the
// edit stands for a real number or a register field, or where its limits leave 0 out; elsewhere
// it reads as 0. A bound edit refuses a fraction and a number beyond its field or its 32 bits.
//
// A refused text writes nothing: Return leaves it red in the edit for the user to mend, and
// leaving the edit gives it up with signal_refused, whose receiver shows the value in use again.
// Up, Down and the wheel step the number as typing the next one would, marked and taken the same
// way, and never past what the edit takes; a read-only edit ignores them. A change of the number
// form takes or refuses a pending text first, then shows the value in use in the new form.
// The edit takes the keyboard by Tab and by a click alike, never by the wheel, and the wheel steps
// only the edit that has the keyboard; any other turn goes on to what holds the edit.
class LineEdit : public QLineEdit, public UniversalControl
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget *parent = nullptr);
    ~LineEdit() override;

    bool isEditable() const override { return !isReadOnly(); }
    void setEditable(bool editable) override { setReadOnly(!editable); }
    // Shows the low 32 bits of the value truncated toward zero (a real-valued edit: the number as
    // it is, after "0d" where its base has no digits for it) and clears the marks; in array mode
    // the text stays as it is, and so does a refused text while the edit has the keyboard.
    void setValue(double value) override;
    // Parses the text; a prefix typed rewrites the text and sets the base (the "0d" of a value
    // shown is left as it is). An unreadable text gives 0 and the red mark.
    double value() const override;
    QMetaMethod activationSignal() const override;
    QMetaMethod refusalSignal() const override;
    // The bound variable's limits: a number typed outside them is refused as a text that is no
    // number is, red and writing nothing.
    void setRange(double min, double max) override;
    // Up, Down and the wheel stop at these as well, for a field whose owner takes a number
    // beyond them but keeps it within them itself.
    void setStepLimits(double lowest, double highest);
    void setDescription(const QString &text) override { storeDescription(text); }
    // Reads the value once so that a prefix in the form's text sets the base.
    void initFromText() override;

    // The base the user chose (or a prefix typed): the next whole value is shown, and a text
    // without a prefix read, in it.
    int base() const { return m_base; }
    // Only 2, 10 and 16 are taken; the same number is shown again in the new base.
    void setBase(int base);
    bool isArrayMode() const { return m_arrayMode && takesArrayText(); }
    // Whether a text beginning with "#" is an array text: only in an edit that stands for no
    // number, neither bound nor real-valued nor set to numbers only.
    bool takesArrayText() const;
    // For the owner of an unbound edit whose text must always be a number it shows.
    void setNumbersOnly(bool only) { m_numbersOnly = only; }
    // Hides QLineEdit::isModified: true while the text holds a change that was not activated.
    bool isModified() const { return m_modified; }
    // True while a refused text stands in the edit, red.
    bool holdsRefusedText() const { return m_refused; }
    // For the owner of an edit that stands for a value without being bound to it: the text the
    // edit took is refused all the same, for the reason why, and is given up as the edit's own.
    void refuseText(const QString &why);
    // The user is done with the edit, as when leaving it: a change is activated, a refused text
    // is given up. For a start of work that does not take the keyboard from the edit.
    void finishEditing();
    QString description() const { return toolTip(); }
    // The tooltip text for the current name, value and description.
    QString toolTipText() const;
    // The mode menu ("HEX", "BIN", "DEC", "ARRAY"), opened as the context menu.
    QMenu *modeMenu() const { return m_menu; }

    // A real number as a real-valued edit shows it: every digit up to 15 significant, no exponent
    // below 10^15 (2000000, not 2e+06).
    static QString numberText(double value);

    // The wheel remainder is shared by all line edits; tests start from zero.
    static void resetWheelAccumulator();

signals:
    void signal_activated();
    // A refused text is given up as the user leaves the edit: text is what was typed, why says
    // what is wrong with it ("is not a number", "is below 1", ...).
    void signal_refused(const QString &text, const QString &why);

public slots:
    void slot_TextChanged();
    void slot_ActionMode(bool checked);
    void slot_triggered();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // A change not yet activated, or a refused text not yet given up: what Return and leaving the
    // edit act on. Without one they announce nothing, editingFinished included.
    bool hasPendingText() const { return m_modified || m_refused; }
    void markModified();
    void markError() const;
    void clearMark();
    void setMark(const QString &sheet);
    void showNumber(double value);
    // The number a typed text stands for as the edit takes it: a variable of real numbers in
    // base 10 any finite number, otherwise a whole number of 32 unsigned bits; else 0 and false
    // in ok.
    double takenNumber(const TypedNumber &read, bool *ok) const;
    // Why Return or leaving the edit writes nothing, or an empty text when the text is taken: a
    // number the bound field cannot hold, or a text that is no whole number for a field; a
    // number outside the bound variable's limits; for a variable of real numbers a text that is
    // no number (there is no 0 to fall back on) or a fraction where it takes whole numbers.
    QString refusal() const;
    // Why the bound variable's limits refuse number, named in base; empty when they take it.
    QString limitsRefusal(double number, int base) const;
    // A number as a refusal names it: in base 16 or 2 with its prefix ("0x3FF"), else decimal.
    static QString numberInBase(double number, int base);
    // Up, Down and the wheel: the text's number stepped by steps, kept to the numbers the edit
    // takes, stands as a typed text (marked, taken on Return or leaving). A read-only edit, an
    // array text or a text that is no number is left as it is.
    void stepBy(qint64 steps);
    // Gives a refused text up: the receiver of signal_refused shows the value in use.
    void giveUpRefusedText();
    void syncModeActions();

    // value() reads the text in its current form and may rewrite it, so the state it touches is
    // mutable.
    mutable bool m_modified = false;
    // a refused text stands in the edit, for this reason
    bool m_refused = false;
    QString m_refusedWhy;
    mutable bool m_arrayMode = false;
    bool m_numbersOnly = false;
    mutable int m_base = 10;
    bool m_hasFocus = false;
    // setValue is writing the text: the change is a refresh, not an edit
    bool m_showingValue = false;
    // the text is the value setValue showed last, unchanged since
    bool m_showsValue = false;
    double m_shownValue = 0;
    bool m_syncingMenu = false;
    double m_minimum = -std::numeric_limits<double>::infinity();
    double m_maximum = std::numeric_limits<double>::infinity();
    double m_stepLowest = -std::numeric_limits<double>::infinity();
    double m_stepHighest = std::numeric_limits<double>::infinity();
    QActionGroup *m_modeGroup = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_hex = nullptr;
    QAction *m_bin = nullptr;
    QAction *m_dec = nullptr;
    QAction *m_array = nullptr;
};

} // namespace CustomControls
