/*
 * Builds a scrollable panel of group boxes whose rows show the bit fields of registers, with one
 * group for each bank of a single register or one for each register of a list. Both builds call
 * startBuild to drop the earlier groups, then makeGroup for the frame and addFieldRow for each
 * field. The created boxes are recorded for deletion, by key for checking, and in list builds also
 * for the Ctrl+F search, which marks the matching rows.
 */
#include "registerbox.h"

#include "prompter.h"
#include "register.h"
#include "registerbit.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace CustomControls {

namespace {

// %1 is the gradient colour and %2 the border colour; makeGroup fills both with the same one.
const char *const GroupStyle =
        "QGroupBox{font-weight: bold; color: grey; background-color: "
        "qlineargradient(spread:reflect, "
        "x1:0.432, y1:0, x2:0.432, y2:0.466318, stop:0.1875 %1, stop:1 rgba(255, 255, 255, 255));"
        "border: 2px solid %2; border-radius:5px;}";
const char *const OddColour = "rgba(255, 202, 156, 162)";
const char *const EvenColour = "rgba(142, 203, 255, 162)";
const char *const GreyColour = "rgba(202, 202, 202, 162)";

} // namespace

RegisterBox::RegisterBox(QWidget *parent) : QScrollArea(parent) { }

RegisterBox::~RegisterBox()
{
    clearGroups();
}

void RegisterBox::clearGroups()
{
    // A box already deleted elsewhere has left a null QPointer, which delete ignores. Grids and
    // rows are children of their box and go with it.
    for (const QPointer<QGroupBox> &box : qAsConst(m_createdBoxes))
        delete box.data();
    m_createdBoxes.clear();
    m_groups.clear();
    m_groupBoxList.clear();
}

void RegisterBox::setGroupChecked(const QString &name, bool checked)
{
    if (QGroupBox *box = m_groups.value(name))
        box->setChecked(checked);
}

QStringList RegisterBox::checkedGroups() const
{
    QStringList keys;
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        if (it.value()->isCheckable() && it.value()->isChecked())
            keys.append(it.key());
    }
    return keys;
}

// Finds rows among the direct children of the box, which they become when addFieldRow puts them
// into its grid. A null box gives an empty list.
QList<RegisterBoxControl *> RegisterBox::rowsOf(const QGroupBox *box)
{
    QList<RegisterBoxControl *> rows;
    if (!box)
        return rows;
    for (QObject *child : box->children()) {
        if (auto *row = qobject_cast<RegisterBoxControl *>(child))
            rows.append(row);
    }
    return rows;
}

void RegisterBox::setContentWidth(int width)
{
    // Before the first build there is no content widget, and the call has no effect.
    if (widget())
        widget()->setFixedWidth(width);
}

void RegisterBox::setContentHeight(int height)
{
    if (widget())
        widget()->setFixedHeight(height);
}

void RegisterBox::startBuild()
{
    clearGroups();
    // The content widget and its layout are made once and serve later builds; only the groups are
    // replaced.
    if (!widget()) {
        setWidget(new QWidget(this));
        setWidgetResizable(true);
    }
    if (!widget()->layout()) {
        auto *layout = new QVBoxLayout(widget());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_groupCounter = 0;
}

QString RegisterBox::alternatingColour() const
{
    // The counter goes up at the end of makeGroup, so the colour must be asked for before the
    // group is made: counts 0, 1, 2 give odd, even, odd.
    return m_groupCounter % 2 == 0 ? OddColour : EvenColour;
}

RegisterBox::Group RegisterBox::makeGroup(const QString &key, const QString &property,
                                          const QString &title, const QString &colour, bool listed)
{
    Group group;
    group.box = new QGroupBox(widget());
    // Every box is recorded here, since clearGroups deletes from this list; only listed boxes are
    // open to markSearch.
    m_createdBoxes.append(group.box);
    if (listed)
        m_groupBoxList.append(group.box);
    m_groups.insert(key, group.box);
    widget()->layout()->addWidget(group.box);
    group.box->setProperty(m_bankKey.toLatin1().constData(), property);
    group.grid = new QGridLayout(group.box);
    group.grid->setContentsMargins(10, 5, 10, 5);
    if (m_options & Titles) {
        group.box->setTitle(title);
        group.grid->setContentsMargins(0, 15, 0, 5);
    }
    // Qt checks a group box when it becomes checkable, so checkedGroups reports new groups until
    // they are unchecked.
    group.box->setCheckable(m_options & CheckableGroups);
    group.box->setStyleSheet(QString(GroupStyle).arg(colour, colour));
    ++m_groupCounter;
    return group;
}

QStringList RegisterBox::listFields(Register *slice, bool reverse)
{
    // Empty pieces, such as one after a closing semicolon, are dropped and make no field.
    QStringList fields = slice->fieldInfo("@purename;", true, false).split(';', Qt::SkipEmptyParts);
    if (reverse)
        std::reverse(fields.begin(), fields.end());
    return fields;
}

// Makes one row from those of the given bits that carry the field's name. They may be just a part
// of the field, so its full extent is looked up in reg. A name without bits adds nothing.
void RegisterBox::addFieldRow(Group &group, Register *reg, const QList<RegisterBit *> &bits,
                              const QString &field, bool fromList, const BuddyFormatter &formatter)
{
    QList<RegisterBit *> fieldBits;
    for (RegisterBit *bit : bits) {
        if (bit->name() == field)
            fieldBits.append(bit);
    }
    if (fieldBits.isEmpty())
        return;
    const int w = int(fieldBits.size());
    quint32 value = 0;
    // The first bit is the lowest: bits 1, 0, 1 give 5. Stopping at 32 keeps the shift within the
    // width of quint32.
    for (int j = 0; j < w && j < 32; ++j)
        value |= quint32(fieldBits.at(j)->value() & 1) << j;

    RegisterBit *first = fieldBits.first();
    const int lo = reg->indexOf(first);
    // Counts on the collected bits lying side by side in the register.
    const int hi = lo + w - 1;
    // pos is where this part starts within the whole field. For an 8-bit field F with its upper
    // four bits at register bits 12 to 15, lo is 12, hi 15, pos 4 and wholeWidth 8: the caption is
    // F[7:4], or F[15:12] with absolute numbers, and the binding uses 15:12.
    int wholeWidth = 0;
    int pos = 0;
    for (int i = 0; i < reg->width(); ++i) {
        RegisterBit *bit = reg->bit(i);
        if (bit->name() != field)
            continue;
        if (bit == first)
            pos = wholeWidth;
        ++wholeWidth;
    }

    const bool absolute = m_options & AbsoluteBitNumbers;
    const int kind = w == 1 ? RegisterBoxControl::CheckBoxKind : RegisterBoxControl::LineEditKind;
    QString binding;
    QString caption;
    if (w == 1) {
        binding = QString("%1[%2]").arg(reg->name(), field);
        caption = absolute ? QString("%1[%2]").arg(field).arg(lo) : field;
    } else {
        // a field split over banks is bound by its bit range, high bit first, as the applet's
        // binding reads ranges
        binding = w == wholeWidth ? QString("%1[%2]").arg(reg->name(), field)
                                  : QString("%1[%2:%3]").arg(reg->name()).arg(hi).arg(lo);
        caption = absolute ? QString("%1[%2:%3]").arg(field).arg(hi).arg(lo)
                           : QString("%1[%2:%3]").arg(field).arg(pos + w - 1).arg(pos);
    }

    auto *row = new RegisterBoxControl(this, kind);
    row->setCaption(caption);
    row->setValue(int(value));
    row->setBinding(binding);
    if (fromList) {
        row->setCaptionStyleSheet(first->attribute("style"));
        const QString buddy = first->attribute("buddy");
        if (!buddy.isEmpty()) {
            row->setBuddy(buddy, formatter);
            // The row is the receiver, so the connection ends when the row is deleted with its
            // box.
            connect(reg, &Register::changed, row, &RegisterBoxControl::updateBuddy);
        }
    }

    if (group.column >= m_columns) {
        ++group.line;
        group.column = 0;
    }
    group.grid->addWidget(row, group.line, group.column, 1, 1);
    // The spacer shares the row's cell. The first line is enough, because a grid column has one
    // width for all its lines.
    if (fromList && (m_options & StretchColumns) && group.line == 0)
        group.grid->addItem(new QSpacerItem(1000, 0, QSizePolicy::Expanding, QSizePolicy::Minimum),
                            group.line, group.column);
    ++group.column;

    // Three grid lines, for example, reserve 3 * 25 + 20 = 95 pixels.
    group.box->setMinimumHeight(group.grid->rowCount() * 25 + 20);
    group.box->adjustSize();
    if (!fromList)
        widget()->adjustSize();
}

void RegisterBox::buildByBank(Register *reg)
{
    startBuild();
    if (!reg)
        return;
    // Banks keep the order in which their first bits appear: bits in banks B, A, B give groups B,
    // A.
    QStringList banks;
    for (int i = 0; i < reg->width(); ++i) {
        const QString bank = reg->bit(i)->attribute(m_bankKey);
        if (!banks.contains(bank))
            banks.append(bank);
    }
    for (const QString &bank : qAsConst(banks)) {
        // the register's cached slice is refilled by every selection, so copy the bits out first
        Register *slice = reg->sliceByAttribute(m_bankKey, bank);
        QList<RegisterBit *> bits;
        for (int i = 0; i < slice->width(); ++i)
            bits.append(slice->bit(i));
        const QStringList fields = listFields(slice, m_options & ReverseFieldOrder);

        // The first bit's own colour wins, then the alternating or the register's colour depending
        // on the option, and grey is the last resort.
        QString colour = bits.isEmpty() ? QString() : bits.first()->attribute("color");
        if (colour.isEmpty())
            colour = (m_options & AlternateColors) ? alternatingColour() : reg->attribute("color");
        if (colour.isEmpty())
            colour = GreyColour;
        Group group = makeGroup(bank, bank, QString("%1 (%2)").arg(m_bankKey.toUpper(), bank),
                                colour, false);
        for (const QString &field : fields)
            addFieldRow(group, reg, bits, field, false, BuddyFormatter());
    }
}

void RegisterBox::buildFromRegisters(const QList<Register *> &registers, BuddyFormatter formatter)
{
    startBuild();
    for (Register *reg : registers) {
        // A null entry makes no group and does not advance the counter, so the colours still
        // alternate between neighbours.
        if (!reg)
            continue;
        const QString caption = reg->attributeKeys().contains("caption")
                ? QString("- %1").arg(reg->attribute("caption"))
                : QString();
        // Unlike in buildByBank, the register's own colour comes before the alternating one.
        QString colour = reg->width() > 0 ? reg->attribute("color") : QString();
        if (colour.isEmpty() && (m_options & AlternateColors))
            colour = alternatingColour();
        const QString bank = reg->attribute(m_bankKey);
        Group group =
                makeGroup(reg->name(), bank, QString("%1 (%2) %3").arg(bank, reg->name(), caption),
                          colour, true);

        QList<RegisterBit *> bits;
        for (int i = 0; i < reg->width(); ++i)
            bits.append(reg->bit(i));
        const QStringList fields = listFields(reg, m_options & ReverseFieldOrder);
        for (const QString &field : fields) {
            if ((m_options & HideUnderscoreFields) && field.startsWith('_'))
                continue;
            addFieldRow(group, reg, bits, field, true, formatter);
        }
    }
}

void RegisterBox::markSearch(const QString &text, bool accepted)
{
    // The text must follow the opening bracket of the binding: "EN" finds "CTRL[EN_RX]" but not
    // "CTRL[RX_EN]".
    const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QString(".*\\[%1.*\\]").arg(text)));
    for (QGroupBox *box : qAsConst(m_groupBoxList)) {
        for (RegisterBoxControl *row : rowsOf(box)) {
            if (accepted && !text.isEmpty() && pattern.match(row->binding()).hasMatch()) {
                row->setCaptionStyleSheet("background-color:red");
                // Each match scrolls to its group, so with several matches the last one decides
                // the final position.
                ensureWidgetVisible(box, 50, 50);
            } else {
                // A cancelled or empty search brings every row here, which removes the red of the
                // previous search.
                row->setCaptionStyleSheet(QString());
            }
        }
    }
}

void RegisterBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        QString answer;
        const bool accepted = Prompter::instance()->getText(QStringLiteral("found"), QString(),
                                                            m_searchText, &answer);
        // Cancelling also forgets the stored text, so the next prompt starts empty.
        m_searchText = accepted ? answer : QString();
        markSearch(m_searchText, accepted);
    }
    QScrollArea::keyPressEvent(event);
}

void RegisterBox::resizeEvent(QResizeEvent *event)
{
    // Leaves room for the scroll bar whether or not it is shown: 400 wide with a 15 pixel bar
    // gives 380. This replaces a width set through setContentWidth.
    if (widget())
        widget()->setFixedWidth(width() - verticalScrollBar()->width() - 5);
    QScrollArea::resizeEvent(event);
}

} // namespace CustomControls
