#pragma once

#include <QListView>
#include <QTimer>

class LogListModel;

namespace CustomControls {
class HtmlTextItemDelegate;
}

// The log's message list: one HTML row per line, all rows the same height. Appending only stores
// the line; at most once per frame the waiting lines join the view in one batch, so a flood never
// lays out or repaints per line. While the list is hidden the lines wait until it is shown.
//
// Like a terminal, the list keeps the newest rows only (LogListModel::MaxRows), and follows the
// newest line only while it is scrolled to the bottom and no row is selected: a user reading an
// older line keeps the row and the place while lines arrive and the oldest rows drop off the top.
// Escape (or Ctrl+click on the selected row) lets go of the selection. Rows are as wide as the
// widest line painted so far, so a long line can be scrolled to and read whole.
class LogList : public QListView
{
    Q_OBJECT

public:
    // About 30 batches a second: as often as anyone can read a scrolling log.
    static constexpr int FlushIntervalMs = 33;

    explicit LogList(QWidget *parent = nullptr);
    ~LogList() override;

    void appendRow(const QString &html);
    // Shows the waiting rows now; while the list follows, the last one becomes current.
    void flush();
    void clear();

    // Every row kept, waiting ones included.
    int rowCount() const;
    // The row's HTML, or an empty text for a row outside the list.
    QString rowText(int row) const;
    // The current row (the user's selection, or the newest row while the list follows), or -1
    // when none is current.
    int currentRow() const;
    // Selects the row and makes it current, as a click does; a row outside the list leaves no row
    // current or selected.
    void selectRow(int row);
    // Whether new rows scroll into view: scrolled to the bottom and no row selected.
    bool isFollowing() const;
    LogListModel *logModel() const { return m_model; }

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool atBottom() const;
    // Rows as wide as the viewport or the widest line painted, whichever is wider.
    void fitRowWidth();
    // A sideways step of about a character, whatever the rows' width.
    void fitHorizontalStep();
    void followNewest();

    LogListModel *m_model = nullptr;
    CustomControls::HtmlTextItemDelegate *m_delegate = nullptr;
    QTimer m_flushTimer;
    bool m_widthPending = false;
};
