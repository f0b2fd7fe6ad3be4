#pragma once

#include <QMetaMethod>
#include <QString>

class QMouseEvent;
class QObject;
class QWidget;

namespace CustomControls {

// The type codes by which an applet tells controls apart; a class derived from a control keeps
// its base's code. Kept as plain int constants because the codes travel as int.
namespace ControlType {
enum Code : int {
    Untyped = 0,
    CheckBox = 1,
    PushButton = 2,
    ProgressBar = 3,
    LineEdit = 4,
    RealEdit = 5,
    ComboBox = 6,
    ButtonBox = 7,
    Switch = 8,
    Dial = 10,
    Slider = 11,
    RadioButton = 12,
};
} // namespace ControlType

// Access bits of a drag-out snippet.
namespace ScriptAccess {
enum Bits : int {
    Set = 1,
    Get = 2,
    Run = 4,
    GetSet = Get | Set,
};
} // namespace ScriptAccess

// The binding interface of every bound control. A control is a Qt widget that takes this class as
// its second base and passes itself to the constructor; its binding is its accessibleName.
class UniversalControl
{
public:
    explicit UniversalControl(QWidget *self);
    virtual ~UniversalControl();

    UniversalControl(const UniversalControl &) = delete;
    UniversalControl &operator=(const UniversalControl &) = delete;

    virtual bool isEditable() const = 0;
    virtual void setEditable(bool editable) = 0;
    virtual void setValue(double value) = 0;
    virtual double value() const = 0;
    // part 0: field part, 1: register (or variable) part, 2: the whole name. The name is read from
    // the accessibleName and parsed on the first call; later renames are not seen.
    virtual QString bindingName(int part) const;
    // Marks the control bound, then connects its activation signal to member of receiver; member
    // is a SLOT()/SIGNAL() text such as "1slot_ControlTriggered()". Returns whether it connected.
    virtual bool connectActivated(const char *member, QObject *receiver);
    // Connects the refusal signal, when the control has one, to member of receiver, a
    // SLOT()/SIGNAL() text taking the refused text and why it was refused (two QStrings).
    bool connectRefused(const char *member, QObject *receiver);
    // Removes every connection of the activation and refusal signals; the control stays bound.
    virtual void disconnectActivated();
    virtual void setDescription(const QString &text) = 0;
    virtual void setOptions(const QString &options);
    virtual void setRange(double min, double max);
    virtual void initFromText();

    // The signal that fires when the user has finished a change; invalid when the control has none.
    virtual QMetaMethod activationSignal() const;
    // The signal that fires when the user leaves a text the control refused, (text, why); invalid
    // for a control that refuses nothing.
    virtual QMetaMethod refusalSignal() const;

    // Splits a binding name at "(", ")", "[", "]", "." and blanks; by the number of parts n:
    // 1 register, 2 or 3 register and field, 4 object, register and field; other n write nothing.
    // A null pointer skips that output; outputs not named for n keep their value.
    static void parseBindingName(const QString &name, QString *object, QString *registerName,
                                 QString *field);

    // Drags the generic snippet of control out of the active applet window, or out of the applet
    // that holds the control when the active one does not, then returns; no drag starts when
    // neither is there, nor for a control that names no item (neither bound nor showing one).
    // The drag and its data stay until the next drag starts (see runDrag).
    static void startScriptDrag(UniversalControl *control, int access);
    // Deletes the drag that the last snippet drag kept.
    static void clearScriptDrag();

    // The width in bits of the register field or bit range the control writes, 32 at most; 0
    // while it writes no field (a variable, or not bound). The applet sets it as it binds.
    void setFieldWidth(int bits);
    int fieldWidth() const { return m_fieldWidth; }
    // Whether the field holds v truncated toward zero; without a field every value passes. An
    // edit refuses what the field cannot hold rather than let the field drop the upper bits.
    bool fieldHolds(double v) const;
    // Whether the control writes a variable of real numbers, so that an edit takes a fraction as
    // typed. The applet sets it as it binds.
    void setRealValued(bool real) { m_realValued = real; }
    bool isRealValued() const { return m_realValued; }
    // Whether the control writes a variable that takes whole numbers only, so that an edit
    // refuses a fraction rather than have the variable refuse it unseen. The applet sets it.
    void setWholeNumbersOnly(bool whole) { m_wholeNumbersOnly = whole; }
    bool takesWholeNumbersOnly() const { return m_wholeNumbersOnly; }

    bool isBound() const { return m_bound; }
    // For an unbound control that shows an item all the same, kept in step by its owner: its
    // snippet names that item (a variable's name) as a bound control's names its binding.
    void setShownItem(const QString &name) { m_shownItem = name; }
    QString shownItem() const { return m_shownItem; }
    // Whether a snippet dragged out of the control has an item to name.
    bool namesItem() const { return m_bound || !m_shownItem.isEmpty(); }
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    // The text that setDescription stored, for controls that build their tooltip on demand.
    QString descriptionText() const { return m_description; }
    QWidget *widget() const { return m_self; }

protected:
    void storeDescription(const QString &text) { m_description = text; }
    void setBound() { m_bound = true; }

    // True when the keyboard modifiers are exactly Ctrl (Shift, Alt or Meta held as well spoil it).
    static bool isCtrlOnly();
    // Starts the snippet drag when event is a left press with exactly Ctrl held; returns whether
    // it did.
    bool dragOnCtrlPress(const QMouseEvent *event, int access = ScriptAccess::GetSet);
    // Fills the control with the translucent orange of the Ctrl highlight while Ctrl alone is held
    // and the cursor is over it; call at the end of paintEvent.
    void paintCtrlHighlight();

    // Connects the activation signal of the widget to a SLOT()/SIGNAL() text of receiver.
    bool connectSignalToMember(const QMetaMethod &signal, const char *member, QObject *receiver);

private:
    QWidget *m_self;
    QString m_description;
    QString m_shownItem;
    int m_type = ControlType::Untyped;
    int m_fieldWidth = 0;
    bool m_realValued = false;
    bool m_wholeNumbersOnly = false;
    bool m_bound = false;
    mutable QString m_bindingName;
    mutable QString m_registerPart;
    mutable QString m_fieldPart;
    mutable bool m_parsed = false;
};

} // namespace CustomControls
