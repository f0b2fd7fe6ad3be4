/*
 * Reads and writes a combo box as one number in two modes: the current index, or after setItems
 * the item's datum, with typed text as the fallback when the box has a line edit. The user's
 * choice and Return both end in signal_activated, which a read-only box withholds; an item set by
 * the program does not emit it. Text changes mark the box as modified and turn it blue, and both
 * setValue and value take the mark off again.
 */
#include "combobox.h"

#include "engineering.h"
#include "numberconvert.h"
#include "wheelguard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

namespace CustomControls {

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent), UniversalControl(this)
{
    setType(ControlType::ComboBox);
    setMouseTracking(true);
    guardWheel(this);
    // Qt would add a typed text as an item without datum on Return and activate once more, so
    // the typed number would read as that item's missing datum, 0
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, &ComboBox::slot_TextChanged);
    connect(this, &QComboBox::activated, this, &ComboBox::slot_activated);
}

ComboBox::~ComboBox() = default;

void ComboBox::setValue(double value)
{
    // An index without an item, such as 9 in a box of three, leaves no current item.
    if (!m_itemDataMode) {
        setCurrentIndex(toInt(value));
    } else if (!selectValue(value)) {
        // Setting the edit text does nothing without a line edit, so such a box keeps its current
        // item when no datum matches.
        setEditText(m_engineering ? formatEngineering(value) : QString::number(value, 'g', 6));
    } else if (lineEdit()) {
        setEditText(currentText());
    }
    // Comes last, since the changes above may have set the mark through slot_TextChanged.
    clearModified();
}

double ComboBox::value() const
{
    double result = 0.0;
    if (!m_itemDataMode) {
        result = currentIndex();
    } else {
        // Goes by the text, since typing can leave the current index on another item. With an item
        // "Low::i5", typing Low gives 5; when texts repeat, the first one's datum is read.
        const int index = currentTextIndex();
        if (index >= 0)
            result = itemData(index).toDouble();
        else if (!lineEdit())
            result = currentData().toDouble();
        else if (m_engineering)
            result = parseEngineering(currentText());
        else
            result = currentText().toDouble();
    }
    // Reading takes the edit over, so the tooltip's read clears the mark as well.
    const_cast<ComboBox *>(this)->clearModified();
    return result;
}

QMetaMethod ComboBox::activationSignal() const
{
    return QMetaMethod::fromSignal(&ComboBox::signal_activated);
}

void ComboBox::clearModified()
{
    if (!m_modified)
        return;
    setStyleSheet(QString());
    m_modified = false;
}

void ComboBox::setItems(const QString &items)
{
    clear();
    // Counts only the items without a datum of their own: "A;B::i7;C" gives A 0, B 7 and C 1.
    int running = 0;
    const QStringList parts = items.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QStringLiteral("::"));
        if (pieces.size() != 2) {
            addItem(part, running++);
            continue;
        }
        const QString &datum = pieces.at(1);
        const QString rest = datum.mid(1);
        // A datum with another first letter leaves this invalid, and selectValue then passes the
        // item over.
        QVariant data;
        if (datum.startsWith(QLatin1Char('i')))
            data = rest.toInt();
        else if (datum.startsWith(QLatin1Char('s')))
            data = rest;
        else if (datum.startsWith(QLatin1Char('f')))
            data = rest.toDouble();
        addItem(pieces.at(0), data);
    }
    m_itemDataMode = true;
    // filling is the program's doing, not an edit of the user
    clearModified();
}

bool ComboBox::selectText(const QString &text)
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) == text) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool ComboBox::selectData(const QByteArray &data)
{
    const QVariant wanted(data);
    for (int i = 0; i < count(); ++i) {
        const QVariant datum = itemData(i);
        // setItems stores a text datum as QString, so it is compared by its Latin-1 bytes.
        const bool textMatch =
                datum.typeId() == QMetaType::QString && datum.toString().toLatin1() == data;
        if (datum == wanted || textMatch) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool ComboBox::selectValue(double value)
{
    for (int i = 0; i < count(); ++i) {
        const QVariant datum = itemData(i);
        // an item without a datum has no value, not the value 0
        if (datum.isValid() && datum.toDouble() == value) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

int ComboBox::currentTextIndex() const
{
    const QString current = currentText();
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) == current)
            return i;
    }
    return -1;
}

QString ComboBox::formatEngineering(double value) const
{
    return Engineering::format(value, &m_prefixIndex);
}

double ComboBox::parseEngineering(const QString &text) const
{
    return Engineering::parse(text, &m_prefixIndex);
}

QString ComboBox::toolTipText() const
{
    const qint64 number = toInt64(value());
    // The placeholders are numbered by argument, not by place: a value of 10 reads =10, 0xA and
    // 0b1010 after the name.
    return QStringLiteral("<font color=blue>%4</><font color=magenta>=%1<br>0x%2<br>0b%3</><br>"
                          "<font color=grey>%5</>")
            .arg(QString::number(number), QString::number(number, 16).toUpper(),
                 QString::number(number, 2), accessibleName(), descriptionText());
}

void ComboBox::slot_activated()
{
    if (!m_readOnly)
        emit signal_activated();
}

void ComboBox::slot_TextChanged()
{
    m_modified = true;
    setStyleSheet(QStringLiteral("color:blue;"));
}

bool ComboBox::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip)
        setToolTip(toolTipText());
    return QComboBox::event(event);
}

void ComboBox::mousePressEvent(QMouseEvent *event)
{
    if (m_readOnly)
        return;
    QComboBox::mousePressEvent(event);
    if (namesItem())
        dragOnCtrlPress(event);
}

void ComboBox::mouseMoveEvent(QMouseEvent *)
{
    update();
}

void ComboBox::keyPressEvent(QKeyEvent *event)
{
    if (m_readOnly) {
        // An ignored key goes on to the parent instead of being swallowed.
        event->ignore();
        return;
    }
    // Return stops here, so the base class cannot activate the box a second time, and as an
    // accepted key it does not press a dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (hasActivatableValue())
            emit signal_activated();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ComboBox::wheelEvent(QWheelEvent *event)
{
    if (m_readOnly) {
        // Left to the parent, so a scroll area around the box can still scroll.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void ComboBox::leaveEvent(QEvent *)
{
    update();
}

void ComboBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    // The same test as in mousePressEvent, so highlight and drag go together.
    if (namesItem())
        paintCtrlHighlight();
}

// Without a current item the value is -1 (or no datum), which would write all ones into a field;
// only the typed number of an editable item-data box stands on its own.
bool ComboBox::hasActivatableValue() const
{
    return currentIndex() >= 0 || (m_itemDataMode && lineEdit());
}

} // namespace CustomControls
