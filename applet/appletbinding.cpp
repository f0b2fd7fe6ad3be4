// Finding the form's bound controls and joining them to the binding table.
#include "applet.h"

#include "appletlog.h"
#include "pushbutton.h"
#include "register.h"
#include "registerbit.h"
#include "universalcontrol.h"
#include "variable.h"
#include "wheelguard.h"

#include <QRegularExpression>

namespace {

// the applet's descendants down to this many levels below its direct children are searched
constexpr int SearchDepth = 10;

const char *const TriggeredSlot = "1slot_ControlTriggered()";
const char *const RefusedSlot = "1slot_ControlRefused(QString,QString)";

// Tooltips are rich text, so a description such as "Hold is NOT(RHB XOR <RHBP>)" would lose its
// "<RHBP>" as an unknown tag; the description itself stays as the definition gave it.
QString tipText(const QString &description)
{
    return description.toHtmlEscaped();
}

} // namespace

// Gathers the descendants level by level into one flat list, then picks the bound controls and the
// widgets out of it. The controls found by an earlier search are dropped first.
void Applet::collectControls()
{
    QObjectList found = children();
    qsizetype levelStart = 0;
    for (int level = 0; level < SearchDepth; ++level) {
        const qsizetype levelEnd = found.size();
        // The list grows while it is walked, so the loop goes by index and levelEnd is taken
        // before it starts. With 2 direct children that have 3 children between them, the first
        // pass covers 0 to 1 and the next 2 to 4.
        for (qsizetype i = levelStart; i < levelEnd; ++i)
            found += found.at(i)->children();
        levelStart = levelEnd;
    }
    controls.clear();
    for (QObject *object : std::as_const(found)) {
        // The meta-object's class name includes the namespace, so this cheap text test spares the
        // other objects the cast. A control has to pass both tests to be collected.
        if (QString::fromLatin1(object->metaObject()->className())
                    .contains(QLatin1String("CustomControls"))) {
            if (auto *control = dynamic_cast<CustomControls::UniversalControl *>(object))
                controls.append(control);
        }
        if (object->isWidgetType())
            widgets.append(static_cast<QWidget *>(object));
    }
}

void Applet::bindAllControls(bool announce)
{
    collectControls();
    // the form's plain boxes and sliders (the profile's speed sliders) take the wheel as the bound
    // ones do, only with the keyboard
    CustomControls::guardWheelInside(this);
    for (CustomControls::UniversalControl *control : std::as_const(controls)) {
        // bindControl() appends to the record without looking for duplicates, so a control that is
        // already bound must not go through it again.
        if (control->isBound())
            continue;
        // bindControl() stands first in the condition so that the control is bound even when
        // announce is false.
        if (bindControl(control) && announce)
            emit signal_RegisterChanged(control->bindingName(2));
    }
}

QStringList Applet::boundSpecs() const
{
    QStringList specs;
    specs.reserve(controls.size());
    for (const CustomControls::UniversalControl *control : controls)
        specs.append(control->bindingName(2));
    return specs;
}

// Joins one control to the record of its name; false only for a null control or one without a
// name.
bool Applet::bindControl(CustomControls::UniversalControl *control)
{
    if (!control)
        return false;
    const QString name = control->bindingName(1);
    if (name.isEmpty())
        return false;

    // A push button stands for a function, not for data, so it returns before a record is made for
    // its name. Its tooltip comes from functionHelp, which therefore has to be filled before the
    // controls are bound.
    if (control->type() == CustomControls::ControlType::PushButton) {
        control->connectActivated(TriggeredSlot, this);
        if (auto *button = dynamic_cast<CustomControls::PushButton *>(control)) {
            const auto help = functionHelp.constFind(button->functionName());
            if (help != functionHelp.cend())
                control->setDescription(tipText(help->description) +
                                        QLatin1String("<br>See F1 help"));
        }
        return true;
    }

    control->initFromText();
    Binding *record = bindingOrCreate(name);
    record->controls.append(control);
    // A record of kind None matches neither branch: the control still joins it and is connected
    // below, but gets no range, width or description.
    if (record->kind == Binding::RegisterKind) {
        bindRegisterControl(control, record->reg);
    } else if (record->kind == Binding::VariableKind) {
        control->setDescription(tipText(record->var->description()));
        control->setRealValued(record->var->type() == Variable::TypeReal);
        control->setWholeNumbersOnly(record->var->takesWholeNumbersOnly());
        // Only switched off here: for a writable variable the control keeps the editable state it
        // had.
        if (record->var->isReadOnly())
            control->setEditable(false);
        control->setRange(record->var->minimum(), record->var->maximum());
    }
    control->connectActivated(TriggeredSlot, this);
    control->connectRefused(RefusedSlot, this);
    return true;
}

// Sets width, tooltip and editable state from the part of the register that the control's text
// addresses.
void Applet::bindRegisterControl(CustomControls::UniversalControl *control, Register *reg)
{
    static const QRegularExpression gate(QRegularExpression::anchoredPattern(R"([\w_]+\[.*\])"));
    static const QRegularExpression bitForm(
            QRegularExpression::anchoredPattern(R"(([\w_]+)\[([0-9]+)\])"));
    // a field name may hold any character but the closing bracket and the range colon, such as
    // the slash of "T/BX"
    static const QRegularExpression fieldForm(
            QRegularExpression::anchoredPattern(R"(([\w_]+)\[([^\]:]*)\])"));
    static const QRegularExpression rangeForm(
            QRegularExpression::anchoredPattern(R"(([\w_]+)\[(\d+):(\d+)\])"));

    // Done before the bracket test, so a control bound to the whole register gets its width too.
    const QString text = control->bindingName(2);
    // an edit refuses a number the field cannot hold
    control->setFieldWidth(reg->addressedWidth(text));
    if (!gate.match(text).hasMatch())
        return;

    QString description;
    bool fieldReadOnly = false;
    QRegularExpressionMatch match;
    // The order of the tests matters: [3] fits the field pattern as well, so digits alone are
    // taken as a bit number and not looked up as a field name. [15:8] fails both patterns because
    // of its colon and reaches the range test.
    if ((match = bitForm.match(text)).hasMatch()) {
        bool ok = false;
        const int n = match.captured(2).toInt(&ok, 10);
        // The width test keeps bit() from being asked for a bit beyond the register; such a
        // control gets an empty description.
        if (ok && n < reg->width()) {
            const RegisterBit *bit = reg->bit(n);
            description = tipText(bit->description());
            fieldReadOnly = bit->readOnly;
        }
    } else if ((match = fieldForm.match(text)).hasMatch()) {
        const QString field = match.captured(2);
        const Register *slice = reg->sliceByName(field);
        if (!slice->isEmpty()) {
            // The field's first bit speaks for the whole field, in its description and its
            // read-only state.
            const RegisterBit *first = slice->bit(0);
            description = tipText(first->description());
            fieldReadOnly = first->readOnly;
            // These numbers count within the field: one of 4 bits in REG01 shows REG01[3:0],
            // wherever it lies in the register.
            if (slice->width() > 1)
                description += QStringLiteral("<p>%1[%2:0]</p>")
                                       .arg(match.captured(1))
                                       .arg(slice->width() - 1);
        }
        // Comes after the slice so that a computed field's own answer replaces the one taken from
        // the first bit.
        if (const Register::Virtual *computed = reg->virtualField(field))
            fieldReadOnly = computed->isReadOnly();
    } else if ((match = rangeForm.match(text)).hasMatch()) {
        bool okHigh = false;
        bool okLow = false;
        const int high = match.captured(2).toInt(&okHigh, 10);
        const int low = match.captured(3).toInt(&okLow, 10);
        // The text gives the high bit first, while sliceByRange() takes the low one first: [15:8]
        // becomes (8, 15). A number too large for an int gives no slice.
        const Register *slice = (okHigh && okLow) ? reg->sliceByRange(low, high) : nullptr;
        if (slice && !slice->isEmpty()) {
            const RegisterBit *first = slice->bit(0);
            description = tipText(first->description()) +
                    QStringLiteral("<p>%1[%2:%3]</p>")
                            .arg(match.captured(1), match.captured(2), match.captured(3));
            fieldReadOnly = first->readOnly;
        }
    }
    qCDebug(lcApplet).noquote() << QStringLiteral("\"%1\"").arg(text)
                                << (fieldReadOnly ? "true" : "false");
    // Either one is enough to lock the control. Where no bit or field was found, fieldReadOnly is
    // still false and the register alone decides.
    control->setEditable(!(reg->isReadOnly() || fieldReadOnly));
    control->setDescription(description);
}
