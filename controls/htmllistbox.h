#pragma once

#include <QListView>
#include <QStringList>

class QStandardItemModel;

namespace CustomControls {

class HtmlTextItemDelegate;

// A one-column list of short HTML rows, each painted as rich text; the log's message list.
class HtmlListBox : public QListView
{
    Q_OBJECT

public:
    // Starts with one empty row.
    explicit HtmlListBox(QWidget *parent = nullptr);
    HtmlListBox(int rows, QWidget *parent);
    ~HtmlListBox() override;

    void appendRow(const QString &html);
    // A row outside the list changes nothing.
    void setRowText(int row, const QString &html);
    // Exactly these rows, in order; an empty list leaves no rows.
    void setRows(const QStringList &rows);
    // The row's HTML, or an empty text for a row outside the list.
    QString rowText(int row) const;
    int rowCount() const;
    // The current row, or -1 when no row is current.
    int currentRow() const;
    // A row outside the list leaves no row current.
    void selectRow(int row);
    // Removes every row.
    void clear();
    // The next resize sets the width again.
    void setItemSize(int width, int height);
    HtmlTextItemDelegate *htmlDelegate() const { return m_delegate; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    HtmlTextItemDelegate *m_delegate = nullptr;
    QStandardItemModel *m_model = nullptr;
};

} // namespace CustomControls
