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

    void setItemSize(const QSize &size) { m_itemSize = size; }
    QSize itemSize() const { return m_itemSize; }

private:
    QSize m_itemSize {-1, -1};
};

} // namespace CustomControls
