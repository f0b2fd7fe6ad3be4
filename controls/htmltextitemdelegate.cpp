#include "htmltextitemdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>

namespace CustomControls {

namespace {

// The entities that escaping a text for HTML produces, and what they stand for.
struct Entity
{
    QLatin1String name;
    QChar character;
};
const Entity escapeEntities[] = {
        {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},
        {QLatin1String("&amp;"), QLatin1Char('&')},
        {QLatin1String("&quot;"), QLatin1Char('"')},
};

// Most log rows are escaped text without markup, and a document per row would make copying a
// long log slow: such a row is decoded here. False for anything else a document is to read (a
// tag, another entity, white space that HTML folds within the text).
bool decodeEscapedText(const QString &html, QString *text)
{
    text->clear();
    text->reserve(html.size());
    qsizetype i = 0;
    // a block's leading blanks are not shown
    while (i < html.size() && html.at(i) == QLatin1Char(' '))
        ++i;
    const qsizetype first = i;
    for (; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<'))
            return false;
        if (c.isSpace()) {
            if (c != QLatin1Char(' ') || i == first || html.at(i - 1).isSpace())
                return false;
        } else if (c == QLatin1Char('&')) {
            const Entity *found = nullptr;
            for (const Entity &entity : escapeEntities) {
                if (QStringView(html).sliced(i).startsWith(entity.name)) {
                    found = &entity;
                    break;
                }
            }
            if (!found)
                return false;
            text->append(found->character);
            i += found->name.size() - 1;
            continue;
        }
        text->append(c);
    }
    return true;
}

} // namespace

QString HtmlTextItemDelegate::plainText(const QString &html)
{
    QString text;
    if (decodeEscapedText(html, &text))
        return text;
    // read as paint() reads it, so the characters are the ones the row shows
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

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
