/*
 * Fills a scroll area with rows of a label and a check box, one row per register bit, positioned
 * by hand instead of by a Qt layout. addRegister() appends the rows through addRow() and then
 * calls relayout(), which lets setViewMode() work out columns, rows and widths for the current row
 * count before it places anything. setViewMode() and addRow() move no existing row themselves, so
 * a caller using them directly has to call relayout() for the result to show. Marks are kept in
 * the check boxes and survive a new layout.
 */
#include "superbox.h"

#include "controlslog.h"
#include "inifile.h"
#include "register.h"
#include "registerbit.h"
#include "settingspath.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>

namespace CustomControls {

namespace {

const char *const BriefRowsKey = "CONTROLS/SuperBox/BriefRows";
const char *const LabelWidthKey = "CONTROLS/SuperBox/LabelWidth";
const char *const BriefCheckBoxWidthKey = "CONTROLS/SuperBox/BriefCheckBoxWidth";
const int DefaultBriefRows = 40;
const int DefaultLabelWidth = 50;
const int DefaultBriefCheckBoxWidth = 120;
const int RowHeight = 17;
const int RowPitch = 18;

} // namespace

SuperBox::CheckBoxForSuperBox::CheckBoxForSuperBox(QWidget *parent) : CheckBox(parent) { }

SuperBox::CheckBoxForSuperBox::~CheckBoxForSuperBox() = default;

void SuperBox::CheckBoxForSuperBox::setColor(const QString &color)
{
    // Kept as well as applied, so that setMarked(false) can bring the colour back after the mark
    // has replaced the style sheet.
    m_color = color;
    applyColor();
}

void SuperBox::CheckBoxForSuperBox::applyColor()
{
    setStyleSheet(QString("background-color :%1;").arg(m_color));
}

void SuperBox::CheckBoxForSuperBox::setMarked(bool on)
{
    if (on)
        setStyleSheet("background-color: rgb(255, 170, 0);");
    else
        applyColor();
    m_marked = on;
}

void SuperBox::CheckBoxForSuperBox::mousePressEvent(QMouseEvent *event)
{
    // The base class sees every press first; the right button then toggles the mark.
    CheckBox::mousePressEvent(event);
    if (event->button() == Qt::RightButton) {
        setMarked(!m_marked);
        event->accept();
    }
}

void SuperBox::CheckBoxForSuperBox::contextMenuEvent(QContextMenuEvent *event)
{
    // The right button serves for marking, so the menu event ends here instead of travelling up to
    // the parent widgets.
    event->accept();
}

SuperBox::SuperBox(QWidget *parent) : QScrollArea(parent), m_content(new QWidget(this))
{
    setWidget(m_content);
    setStyleSheet("background-color: rgb(255, 252, 235);");
    // Runs while the table is still empty, so the figures are valid from the start: no rows in
    // brief mode make one column.
    setViewMode(Brief);
}

SuperBox::~SuperBox()
{
    clear();
}

void SuperBox::setViewMode(int mode)
{
    // The file is consulted on every call, and so on every relayout(), which lets changed sizes
    // take effect without a restart.
    const QString path = settingsFilePath();
    int briefRows = DefaultBriefRows;
    int labelWidth = DefaultLabelWidth;
    int boxWidth = DefaultBriefCheckBoxWidth;
    // a settings file far larger than the program's own is not read: the defaults serve
    const bool existed = QFile::exists(path);
    if (const std::unique_ptr<QSettings> settings = IniFile::open(path, nullptr)) {
        briefRows = settings->value(BriefRowsKey, DefaultBriefRows).toInt();
        labelWidth = settings->value(LabelWidthKey, DefaultLabelWidth).toInt();
        boxWidth = settings->value(BriefCheckBoxWidthKey, DefaultBriefCheckBoxWidth).toInt();
    }
    QString error;
    // through the program's own writer, so a file someone made meanwhile keeps its lines
    if (!existed &&
        !IniFile::updateFile(path,
                             {{BriefRowsKey, DefaultBriefRows},
                              {LabelWidthKey, DefaultLabelWidth},
                              {BriefCheckBoxWidthKey, DefaultBriefCheckBoxWidth}},
                             &error))
        qCWarning(lcControls) << "Field table's defaults not saved to" << path << error;
    // the row count divides the rows in brief mode, so a value below 1 cannot stand
    if (briefRows < 1)
        briefRows = DefaultBriefRows;

    const int n = rowCount();
    switch (mode) {
    case Brief:
        // The added column takes the remainder: at 40 rows per column, 100 rows give 100 / 40 + 1
        // = 3 columns holding 40, 40 and 20.
        m_columns = n / briefRows + 1;
        m_rows = briefRows;
        m_labelWidth = labelWidth;
        m_boxWidth = boxWidth;
        break;
    case Full:
        m_columns = 1;
        m_rows = n;
        m_labelWidth = 50;
        m_boxWidth = 500;
        break;
    case BitGrid:
        m_columns = 10;
        m_rows = n / 10 + 1;
        // A width of zero also tells placeRow() to hide the labels.
        m_labelWidth = 0;
        m_boxWidth = 17;
        break;
    default:
        // Any other mode keeps the figures computed last, and relayout() then arranges the rows by
        // columns.
        break;
    }
    m_viewMode = mode;
}

void SuperBox::addRow(int group, const QString &binding, const QString &text, const QString &color,
                      const QString &description)
{
    RowItem item;
    item.label = new QLabel(m_content);
    QFont font = item.label->font();
    font.setPointSize(7);
    item.label->setFont(font);
    item.box = new CheckBoxForSuperBox(m_content);

    // The number after the dot is the row's index in the whole table, taken before the append, and
    // does not restart per group or register: the first row, in group 2, reads "2.0".
    item.label->setText(QString("%1.%2").arg(group).arg(m_items.size()));
    item.label->setStyleSheet("background-color: rgb(255, 226, 178);");
    item.box->setAccessibleName(binding);
    item.box->setText(text);
    item.box->setDescription(description);
    if (!color.isEmpty())
        item.box->setColor(color);
    item.label->show();
    item.box->show();
    m_items.append(item);
}

void SuperBox::addRegister(const QString &name, const Register *reg)
{
    if (!reg)
        return;
    for (int i = 0; i < reg->width(); ++i) {
        const RegisterBit *bit = reg->bit(i);
        bool ok = false;
        // Text that is not a whole decimal number puts the bit into group 0.
        int group = bit->attribute("group").toInt(&ok, 10);
        if (!ok)
            group = 0;
        // the description goes into a rich-text tooltip, where "<MOTEN>" would read as a tag
        addRow(group, QString("%1[%2]").arg(name).arg(i), bit->name(), bit->attribute("color"),
               bit->description().toHtmlEscaped());
    }
    // Done once after the loop, as each layout reads the settings and moves every row.
    relayout();
}

void SuperBox::addRegister(const Register *reg)
{
    if (reg)
        addRegister(reg->name(), reg);
}

void SuperBox::relayout()
{
    // Has to come first: rows may have been added or cleared since the last layout, and the
    // figures used below depend on their count.
    setViewMode(m_viewMode);
    const int n = rowCount();
    const int height = m_rows * RowPitch;
    // Each column takes label, box and a gap of 8. With the default brief sizes, three columns
    // need (120 + 50 + 8) * 3 + 5 = 539 pixels.
    int width = (m_boxWidth + m_labelWidth + 8) * m_columns + 5;
    // The labels of the previous layout go first, since the new one may have fewer lines or,
    // outside the bit grid, none.
    clearRowLabels();

    if (m_viewMode == BitGrid) {
        // Makes room for the line label and the gaps between groups of five: 2 * 10 + 70 = 90
        // pixels for ten columns.
        width += (m_columns / 5) * 10 + 70;
        int first = 0;
        for (int r = 0; r < m_rows; ++r) {
            const int y = RowPitch * r;
            auto *rowLabel = new QLabel(m_content);
            rowLabel->setText(
                    QString::asprintf("%4u:%4u", unsigned(first), unsigned(first + m_columns - 1)));
            rowLabel->setGeometry(5, y, 55, RowHeight);
            rowLabel->show();
            m_rowLabels.append(rowLabel);
            int x = 55;
            int i = first;
            for (; i - first < m_columns && i < n; ++i) {
                // The position is advanced before the box is placed. Box 0 lands at 55 + 17 + 10 =
                // 82, box 1 at 99, box 4 at 150 and box 5, after the extra gap, at 177.
                x += m_labelWidth + m_boxWidth;
                if (i % 5 == 0)
                    x += 10;
                placeRow(m_items.at(i), x, y, m_labelWidth, m_boxWidth);
            }
            first = i;
        }
    } else {
        int i = 0;
        for (int c = 0; c < m_columns; ++c) {
            const int x = (m_boxWidth + m_labelWidth + 8) * c + 5;
            // Fills each column from top to bottom before the next; i runs on across the columns,
            // so the last ones may stay short or empty.
            for (int j = 0; j < m_rows && i < n; ++j, ++i)
                placeRow(m_items.at(i), x, RowPitch * j, m_labelWidth, m_boxWidth);
        }
    }
    // No layout manages the content widget, so its size is set here; the scroll area derives its
    // scroll bars from it.
    m_content->setGeometry(0, 0, width, height);
}

SuperBox::CheckBoxForSuperBox *SuperBox::checkBox(int index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.at(index).box;
}

QLabel *SuperBox::rowLabel(int index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.at(index).label;
}

void SuperBox::unmarkAll()
{
    for (const RowItem &item : qAsConst(m_items))
        item.box->setMarked(false);
}

void SuperBox::markMatching(int how, const QString &text)
{
    // Only adds marks, so earlier hits stay until unmarkAll(). Mode 0 looks for part of the
    // caption, and an empty text matches every row; mode 1 wants the whole binding name; other
    // modes mark nothing.
    for (const RowItem &item : qAsConst(m_items)) {
        if ((how == 0 && item.box->text().contains(text, Qt::CaseSensitive)) ||
            (how == 1 && item.box->accessibleName() == text))
            item.box->setMarked(true);
    }
}

void SuperBox::clear()
{
    // The widgets are children of the content widget, which lives on after clear(), so they must
    // be deleted one by one before the list forgets them.
    for (const RowItem &item : qAsConst(m_items)) {
        delete item.label;
        delete item.box;
    }
    m_items.clear();
    clearRowLabels();
}

void SuperBox::clearRowLabels()
{
    qDeleteAll(m_rowLabels);
    m_rowLabels.clear();
}

void SuperBox::placeRow(const RowItem &item, int x, int y, int labelWidth, int boxWidth)
{
    // Set on each placement, so labels hidden by the bit grid come back when another mode is laid
    // out.
    item.label->setVisible(labelWidth != 0);
    item.box->show();
    item.label->setGeometry(x, y, labelWidth, RowHeight);
    item.box->setGeometry(x + labelWidth, y, boxWidth, RowHeight);
}

} // namespace CustomControls
