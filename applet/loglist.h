#pragma once

#include <QListView>
#include <QTimer>

class LogListModel;

namespace CustomControls {
class HtmlTextItemDelegate;
}

// The log's message list: one HTML row per line, all rows the same height. Appending only stores
// the line; at most once per frame the waiting lines join the view in one batch, the last row
// becomes current and scrolls into view, so a flood never lays out or repaints per line. While
// the list is hidden the lines wait until it is shown.
class LogList : public QListView
{
    Q_OBJECT

public:
    // About 30 batches a second: as often as anyone can read a scrolling log.
    static constexpr int FlushIntervalMs = 33;

    explicit LogList(QWidget *parent = nullptr);
    ~LogList() override;

    void appendRow(const QString &html);
    // Shows the waiting rows now and makes the last one current.
    void flush();
    void clear();

    // Every row, waiting ones included.
    int rowCount() const;
    // The row's HTML, or an empty text for a row outside the list.
    QString rowText(int row) const;
    // The current row, or -1 when none is current.
    int currentRow() const;
    // A row outside the list leaves no row current.
    void selectRow(int row);
    LogListModel *logModel() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    LogListModel *m_model = nullptr;
    CustomControls::HtmlTextItemDelegate *m_delegate = nullptr;
    QTimer m_flushTimer;
};
