#pragma once

#include <QSize>
#include <QStyledItemDelegate>

namespace CustomControls {

// Paints each row's text as HTML and gives every row the same size; rows are never edited.
class HtmlTextItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit HtmlTextItemDelegate(QObject *parent = nullptr);
    ~HtmlTextItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    // The characters paint() shows for html, without markup and with entities decoded: what a
    // reader of the row would copy.
    static QString plainText(const QString &html);

    void setItemSize(const QSize &size) { m_itemSize = size; }
    QSize itemSize() const { return m_itemSize; }

    // The widest row text painted so far, in pixels: measuring rows as they are painted costs
    // nothing more, where measuring each row as it is added would cost a text layout per row.
    int widestText() const { return m_widestText; }
    void resetWidestText() { m_widestText = 0; }

private:
    QSize m_itemSize {-1, -1};
    mutable int m_widestText = 0;
};

} // namespace CustomControls
