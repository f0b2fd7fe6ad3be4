// Covers what the start-up order does to the widgets: the chip panels build their forms on first
// show, their widgets are polished once under the program's style sheet, keep their forms' fonts,
// and their pictures wait for their first paint.
#include "applet.h"
#include "application.h"
#include "mainapp.h"
#include "programstart.h"
#include "scriptedprompter.h"
#include "sharedpictures.h"
#include "shellfixture.h"
#include "spik841.h"
#include "spik844.h"
#include "spik846.h"
#include "spik847.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QtTest>

namespace {

// The program's style sheet runs on top of the application's style, which therefore sees every
// polish of every widget.
class PolishCounter : public QProxyStyle
{
public:
    void polish(QWidget *widget) override
    {
        // a widget made later at the address of one gone is another widget
        if (!counts.contains(widget))
            connect(widget, &QObject::destroyed, this, [this, widget] { counts.remove(widget); });
        ++counts[widget];
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;

    QHash<const QWidget *, int> counts;
};

bool marksWithItsOwnSheet(const QWidget *widget, const QWidget *panel)
{
    for (; widget && widget != panel; widget = widget->parentWidget())
        if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget))
            return true;
    return false;
}

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

public:
    explicit TestProgramStart(Application *app) : m_app(app) { }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void chipPanels_formWaitsForFirstShow_data();
    void chipPanels_formWaitsForFirstShow();
    void pictures_decodedWhenFirstShown();
    void chipPanels_widgetsPolishedOnce_data();
    void chipPanels_widgetsPolishedOnce();
    void chipPanels_keepTheirFormsFonts_data();
    void chipPanels_keepTheirFormsFonts();

private:
    void addPanels();

    Application *m_app;
    PolishCounter *m_counter = nullptr;
    ShellFixture::WorkingDirectory m_dir;
    ScriptedPrompter m_prompter;
};

void TestProgramStart::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_counter = new PolishCounter;
    QApplication::setStyle(m_counter);
    QVERIFY(startProgram(*m_app, false));
    QVERIFY(!qApp->styleSheet().isEmpty());
    // the polish requests of widgets never shown are served by the event loop
    QCoreApplication::sendPostedEvents();
}

void TestProgramStart::cleanupTestCase()
{
    stopProgram();
}

void TestProgramStart::addPanels()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"SpiK847", "SpiK846", "SpiK844", "SpiK841"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestProgramStart::chipPanels_formWaitsForFirstShow_data()
{
    addPanels();
}

void TestProgramStart::chipPanels_formWaitsForFirstShow()
{
    QFETCH(QString, name);
    Applet *panel = MainApp::findApplet(name, MainApp::ByName);
    QVERIFY(panel);
    QVERIFY(!panel->hasForm());
    QVERIFY(panel->findChildren<QWidget *>().isEmpty());
    // its window is made for the form it will show
    QVERIFY(panel->container());
    QVERIFY(panel->size().width() > 1000);
}

void TestProgramStart::chipPanels_widgetsPolishedOnce_data()
{
    addPanels();
}

void TestProgramStart::chipPanels_widgetsPolishedOnce()
{
    QFETCH(QString, name);
    Applet *panel = MainApp::findApplet(name, MainApp::ByName);
    QVERIFY(panel);
    panel->showWindow();
    QVERIFY(panel->hasForm());
    QCoreApplication::sendPostedEvents();
    const QList<QWidget *> widgets = panel->findChildren<QWidget *>() << panel;
    int counted = 0;
    for (QWidget *widget : widgets) {
        // A picture's own one-line sheet is looked at again on each move of its panel, which
        // costs next to nothing now that the picture waits for its first paint; a line edit or
        // combo box marks its value with a sheet of its own, and is polished again at each mark.
        if (!widget->styleSheet().isEmpty() || marksWithItsOwnSheet(widget, panel))
            continue;
        ++counted;
        QVERIFY2(m_counter->counts.value(widget) == 1,
                 qPrintable(QStringLiteral("%1 %2 polished %3 times")
                                    .arg(QString::fromLatin1(widget->metaObject()->className()),
                                         widget->objectName())
                                    .arg(m_counter->counts.value(widget))));
    }
    QVERIFY(counted > 50);
}

void TestProgramStart::chipPanels_keepTheirFormsFonts_data()
{
    addPanels();
}

void TestProgramStart::chipPanels_keepTheirFormsFonts()
{
    QFETCH(QString, name);
    Applet *panel = MainApp::findApplet(name, MainApp::ByName);
    QVERIFY(panel);
    panel->ensureForm();
    QVERIFY(panel->findChildren<QLabel *>().size() > 10);
    const QString family = QFontInfo(panel->font()).family();
    // every caption of the panel, inside group boxes or not, is in the form's font, in 7 to 8
    // points but for the chip's name
    for (QWidget *widget : panel->findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QGroupBox *>(widget) &&
            !qobject_cast<QLabel *>(widget))
            continue;
        QVERIFY2(QFontInfo(widget->font()).family() == family, qPrintable(widget->objectName()));
        const int points = widget->font().pointSize();
        const bool title = qobject_cast<QLabel *>(widget) && widget->font().bold();
        QVERIFY2(title ? points >= 18 : (points == 7 || points == 8),
                 qPrintable(widget->objectName()));
    }
}

void TestProgramStart::pictures_decodedWhenFirstShown()
{
    const QString background = QStringLiteral(":/board/images/white.png");
    const QString otherBackground = QStringLiteral(":/board/images/white_841.png");
    // built, placed and polished, but not yet shown
    QVERIFY(!SharedPictures::isDecoded(background));
    QVERIFY(!SharedPictures::isDecoded(otherBackground));
    spiK847Applet->showWindow();
    QVERIFY(spiK847Applet->container()->isVisible());
    spiK847Applet->container()->grab();
    QVERIFY(SharedPictures::isDecoded(background));
    QVERIFY(!SharedPictures::isDecoded(otherBackground));
    spiK847Applet->hideWindow();
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestProgramStart test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programstart.moc"
