#include "applethelper.h"

#include "applet.h"

#include <QLabel>
#include <QVBoxLayout>

AppletHelper::AppletHelper(Applet *applet, const QString &title)
    : QWidget(nullptr), m_applet(applet), m_text(new QLabel(this))
{
    setWindowTitle(title);
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
}

void AppletHelper::updateHelp(const QString &what)
{
    if (!m_applet) {
        m_text->clear();
        return;
    }
    QString html;
    if (what.contains(QLatin1String("functions"))) {
        const QMap<QString, FunctionHelp> &help = m_applet->functionHelpMap();
        for (auto it = help.cbegin(); it != help.cend(); ++it)
            html += QStringLiteral("<p><b>%1</b>: %2</p>")
                            .arg(it.key().toHtmlEscaped(), it.value().description.toHtmlEscaped());
    }
    if (what.contains(QLatin1String("nodes"))) {
        for (const QString &name : m_applet->bindingNames())
            html += QStringLiteral("<p>%1</p>").arg(name.toHtmlEscaped());
    }
    m_text->setText(html);
}
