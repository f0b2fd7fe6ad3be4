#include "htmltextitemdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>

namespace CustomControls {

HtmlTextItemDelegate::HtmlTextItemDelegate(QObject *parent) : QStyledItemDelegate(parent) { }

HtmlTextItemDelegate::~HtmlTextItemDelegate() = default;

void HtmlTextItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    painter->save();

    QTextDocument document;
    document.setHtml(item.text);
    // the style draws background, selection and focus; the document draws the text
    item.text = QString();
    QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    painter->translate(item.rect.topLeft());
    document.drawContents(painter, QRectF(0, 0, item.rect.width(), item.rect.height()));
    painter->restore();
    m_widestText = qMax(m_widestText, qCeil(document.idealWidth()));
}

QSize HtmlTextItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_itemSize;
}

QWidget *HtmlTextItemDelegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                            const QModelIndex &) const
{
    return nullptr;
}

} // namespace CustomControls
