/*
 * Shows HTML rows in a list view over a one-column item model, with a delegate that gives the rows
 * their size. The row methods reach the model through column 0, so that column must exist whenever
 * a row is written. The row width is derived from the list's own, at construction and again on
 * each resize.
 */
#include "htmllistbox.h"

#include "htmltextitemdelegate.h"

#include <QResizeEvent>
#include <QStandardItemModel>

namespace CustomControls {

HtmlListBox::HtmlListBox(QWidget *parent) : HtmlListBox(1, parent) { }

HtmlListBox::HtmlListBox(int rows, QWidget *parent) : QListView(parent)
{
    m_delegate = new HtmlTextItemDelegate(this);
    m_delegate->setItemSize(QSize(width() / 2 - 10, 20));
    m_model = new QStandardItemModel(qMax(rows, 0), 1, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
}

HtmlListBox::~HtmlListBox() = default;

void HtmlListBox::appendRow(const QString &html)
{
    const int row = m_model->rowCount();
    m_model->setRowCount(row + 1);
    m_model->setData(m_model->index(row, 0), html);
}

void HtmlListBox::setRowText(int row, const QString &html)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_model->setData(m_model->index(row, 0), html);
}

void HtmlListBox::setRows(const QStringList &rows)
{
    // Sizing first cuts surplus rows and creates missing ones, so each index written below is
    // valid.
    m_model->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        m_model->setData(m_model->index(i, 0), rows.at(i));
}

QString HtmlListBox::rowText(int row) const
{
    // an invalid index reads as an empty text, so a Copy after Clear is harmless
    return m_model->index(row, 0).data(Qt::DisplayRole).toString();
}

int HtmlListBox::rowCount() const
{
    return m_model->rowCount();
}

int HtmlListBox::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void HtmlListBox::selectRow(int row)
{
    setCurrentIndex(m_model->index(row, 0));
}

void HtmlListBox::clear()
{
    m_model->clear();
    // The model's clear() drops the columns too; without one, index(row, 0) would be invalid and
    // rows added later would get no text.
    m_model->setColumnCount(1);
}

void HtmlListBox::setItemSize(int width, int height)
{
    m_delegate->setItemSize(QSize(width, height));
}

// Only the row width follows the list; the rows are laid out again when the next one arrives.
void HtmlListBox::resizeEvent(QResizeEvent *)
{
    // A list 400 wide gives rows of 190; the height stays as last set.
    m_delegate->setItemSize(QSize(width() / 2 - 10, m_delegate->itemSize().height()));
}

} // namespace CustomControls
