// Covers the keyboard in the fields of the running program on the board emulator, with real keys
// and clicks under X11: a field reached by Tab keeps the keyboard as a clicked one does; Tab and
// Shift+Tab go through every window's controls in the form's order, each group's together, and stay
// inside the window; the wheel steps only the field, box or slider that has the keyboard, and a
// turn that passes over another goes on to scroll the panel; Up, Down and the wheel
// step what the program uses as typing does, and a read-only field ignores them; a text refused in
// any bound field of any panel (a register field's text that is no whole number among them), once
// the field is left, the panel closed or the number form changed, gives way to the value in use
// with one error line, before any operation starts from it and with nothing written.
#include "applet.h"
#include "bootloader.h"
#include "characteristic.h"
#include "controlboard.h"
#include "emulatedprogram.h"
#include "lineedit.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "realedit.h"
#include "xsession.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {

using LogLine = QPair<int, QString>;

// The panels a user opens from the Application menu and the Settings window, by object name.
const QStringList Windows {QStringLiteral("SpiK847"),        QStringLiteral("SpiK846"),
                           QStringLiteral("SpiK844"),        QStringLiteral("SpiK841"),
                           QStringLiteral("Characteristic"), QStringLiteral("ProfileMotion"),
                           QStringLiteral("SpiRaw"),         QStringLiteral("Settings")};

Applet *applet(const QString &name)
{
    return MainApp::findApplet(name, MainApp::ByName);
}

// The controls of window that Tab stops at: those that take the keyboard by Tab and can have it.
QList<QWidget *> tabStops(const QWidget *window)
{
    QList<QWidget *> stops;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            widget->isVisibleTo(window) && !widget->focusProxy())
            stops << widget;
    }
    return stops;
}

// The innermost group box of window that widget stands in (a widget made on the panel may stand
// in a group), or null.
const QGroupBox *groupOf(const QWidget *widget, const QWidget *window)
{
    const QGroupBox *found = nullptr;
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    for (const QGroupBox *group : window->findChildren<QGroupBox *>()) {
        if (group->rect().contains(group->mapFromGlobal(centre)) &&
            (!found || found->isAncestorOf(group)))
            found = group;
    }
    return found;
}

// The members of a group in the order they stand on the form: its fields row by row, each row
// left to right (a row takes what begins within 10 pixels of its first), then its buttons so.
QList<const QWidget *> formOrder(QList<const QWidget *> members, const QGroupBox *group)
{
    const auto place = [group](const QWidget *w) { return group->mapFromGlobal(w->mapToGlobal(QPoint())); };
    const auto inRows = [&](QList<const QWidget *> widgets) {
        std::sort(widgets.begin(), widgets.end(), [&](const QWidget *a, const QWidget *b) {
            return std::make_pair(place(a).y(), place(a).x()) <
                    std::make_pair(place(b).y(), place(b).x());
        });
        QList<QList<const QWidget *>> rows;
        for (const QWidget *w : widgets) {
            if (rows.isEmpty() || place(w).y() - place(rows.last().first()).y() > 10)
                rows.append(QList<const QWidget *>());
            rows.last().append(w);
        }
        QList<const QWidget *> ordered;
        for (QList<const QWidget *> row : rows) {
            std::sort(row.begin(), row.end(), [&](const QWidget *a, const QWidget *b) {
                return place(a).x() < place(b).x();
            });
            ordered += row;
        }
        return ordered;
    };
    QList<const QWidget *> fields;
    QList<const QWidget *> buttons;
    for (const QWidget *w : members)
        (qobject_cast<const QPushButton *>(w) ? buttons : fields).append(w);
    return inRows(fields) + inRows(buttons);
}

QStringList names(const QList<QPointer<QWidget>> &widgets)
{
    QStringList found;
    for (const QPointer<QWidget> &widget : widgets)
        found << (!widget ? QStringLiteral("<none>")
                          : !widget->objectName().isEmpty()
                          ? widget->objectName()
                          : QStringLiteral("<%1>").arg(QLatin1String(widget->metaObject()->className())));
    return found;
}

// The sequence as a cycle that begins with first; empty when first is not in it.
QStringList rotatedTo(const QStringList &cycle, const QString &first)
{
    const qsizetype at = cycle.indexOf(first);
    return at < 0 ? QStringList() : cycle.mid(at) + cycle.mid(0, at);
}

// The texts the field's kind refuses: a number no register field holds or a text that is no whole
// number for it, a fraction where whole numbers are taken, no number where a variable of real
// numbers has no 0 to fall back on.
QStringList refusedTextsFor(const CustomControls::LineEdit *edit)
{
    if (edit->fieldWidth() > 0)
        return {QStringLiteral("99999999999"), QStringLiteral("1.5")};
    if (edit->takesWholeNumbersOnly())
        return {QStringLiteral("2.5")};
    return {QStringLiteral("abc")};
}

} // namespace

class TestFieldKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tab_reachedField_keepsTheKeyboard();
    void tab_goesThroughTheWindowInFormOrderAndStaysInside_data();
    void tab_goesThroughTheWindowInFormOrderAndStaysInside();
    void wheel_stepsOnlyTheFieldThatHasTheKeyboard();
    void strayWheel_overABoxSliderOrField_scrollsThePanelChangesNothing_data();
    void strayWheel_overABoxSliderOrField_scrollsThePanelChangesNothing();
    void wheel_boxOrSliderWithTheKeyboard_stepsItAndThePanelStays_data();
    void wheel_boxOrSliderWithTheKeyboard_stepsItAndThePanelStays();
    void refusedText_leftInAnyField_showsTheValueInUse_data();
    void refusedText_leftInAnyField_showsTheValueInUse();
    void refusedText_buttonClicked_operationUsesWhatTheFieldShows();
    void stepped_leftField_programUsesWhatItShows_data();
    void stepped_leftField_programUsesWhatItShows();
    void stepped_sendBurst_sendsWhatTheFieldsShow();
    void frequencyWithFraction_clickedInAndOut_keptAndSentAsWholeHertz_data();
    void frequencyWithFraction_clickedInAndOut_keptAndSentAsWholeHertz();
    void untouchedField_keyboardPassesThrough_valueStays_data();
    void untouchedField_keyboardPassesThrough_valueStays();
    void registerField_noWholeNumber_refusedAndWrittenNowhere_data();
    void registerField_noWholeNumber_refusedAndWrittenNowhere();
    void registerField_refusedTextPending_panelClosed_keepsTheValue();
    void arrayText_boundField_refusedAsNoNumber_data();
    void arrayText_boundField_refusedAsNoNumber();
    void spiRaw_refusedByReturnThenLeft_oneLine_data();
    void spiRaw_refusedByReturnThenLeft_oneLine();
    void modeMenu_showsTheValueInUseInTheNewForm();

private:
    // Shows the window as the menu does, raised and active with the keyboard in it.
    QWidget *open(const QString &name);
    // Presses key count times and gives the widgets that had the keyboard after each press.
    QList<QPointer<QWidget>> walk(const QString &key, int count);
    // Clicks into the field, replaces its text with typed by real keys.
    bool typeInto(QWidget *field, const QString &typed);
    // Presses each key by its X name; "wheel up" and "wheel down" turn the wheel a notch over the
    // field instead.
    bool press(QWidget *field, const QStringList &keys);
    // Leaves the field with Tab and waits until it has let the keyboard go.
    bool leave(QWidget *field);
    // Leaves the field with a click on a label of window, which gives the keyboard to the panel
    // behind it, and waits until the field has let it go.
    bool clickOut(QWidget *field, QWidget *window);
    QStringList errorsSince(qsizetype from) const;
    // The boxes and the slider the users' wheel turns changed, by window, control and the item it
    // shows; with fields, two fields besides.
    static void addWheelRows(bool fields);
    // Makes the main window as short as a laptop's screen leaves it (cleanup() gives it its room
    // back), so that the row's window, which takes the keyboard as it opens, is taller than its
    // area; scrolls the area so that the row's control stands in the middle of it. Null when that
    // cannot be done.
    QWidget *showRowInShortArea();

    EmulatedProgram m_program;
    QList<LogLine> m_log;
    // the main window's place while a test has it shortened
    QRect m_roomy;
};

void TestFieldKeys::initTestCase()
{
    QVERIFY(m_program.start(*qApp));
    // room for the largest panel, as a user makes it
    MainWindow *main = mainApp->mainWindow();
    main->setGeometry(0, 0, 1280, 1000);
    QVERIFY(QTest::qWaitForWindowActive(main, 30000));
    for (const QString &name : Windows + QStringList {QStringLiteral("Logs")}) {
        if (Applet *each = applet(name))
            connect(each, &Applet::signal_log, this,
                    [this](int type, const QString &text) { m_log.append({type, text}); });
    }
}

void TestFieldKeys::cleanupTestCase()
{
    m_program.stop();
}

void TestFieldKeys::init()
{
    QVERIFY(mainApp->isConnected());
}

void TestFieldKeys::cleanup()
{
    if (m_roomy.isValid())
        mainApp->mainWindow()->setGeometry(m_roomy);
    m_roomy = QRect();
}

QWidget *TestFieldKeys::open(const QString &name)
{
    QWidget *window = nullptr;
    if (name == QLatin1String("Firmware")) {
        mainApp->showBootloader();
        window = mainApp->bootloader();
    } else if (name.startsWith(QLatin1String("Help:"))) {
        Applet *owner = applet(name.mid(5));
        owner->showWindow();
        owner->slot_showHelp();
        window = owner->helpWidget();
    } else if (Applet *shown = applet(name)) {
        shown->showWindow();
        window = shown->container();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(window)) {
            sub->move(0, 0);
            mainApp->mainWindow()->mdiArea()->setActiveSubWindow(sub);
        }
        shown->takeKeyboard();
    }
    if (!window)
        return nullptr;
    if (window->isWindow()) {
        window->activateWindow();
        // the first control in its tab order, as the window gives it when it opens
        if (!QTest::qWaitForWindowActive(window, 30000))
            return nullptr;
    }
    if (!QTest::qWaitFor(
                [window] {
                    QWidget *focus = QApplication::focusWidget();
                    return focus && window->isAncestorOf(focus) && window->isVisible();
                },
                30000))
        return nullptr;
    return window;
}

QList<QPointer<QWidget>> TestFieldKeys::walk(const QString &key, int count)
{
    // What has the keyboard once a change is through: a sub-window that Tab brings back round
    // passes it on to its control from inside its own change.
    QList<QPointer<QWidget>> seen;
    const QMetaObject::Connection record =
            connect(qApp, &QApplication::focusChanged, this, [&](QWidget *, QWidget *) {
                QWidget *now = QApplication::focusWidget();
                if (seen.isEmpty() || seen.constLast() != now)
                    seen << now;
            });
    const bool pressed = XSession::keys(QStringList(count, key));
    // a walk cut short shows in the list the caller compares
    static_cast<void>(QTest::qWaitFor([&] { return seen.size() >= count; }, 30000));
    disconnect(record);
    if (!pressed)
        seen.clear();
    return seen;
}

bool TestFieldKeys::typeInto(QWidget *field, const QString &typed)
{
    if (!XSession::click(field) ||
        !QTest::qWaitFor([field] { return field->hasFocus(); }, 30000))
        return false;
    return XSession::keys({QStringLiteral("ctrl+a")}) && XSession::type(typed);
}

bool TestFieldKeys::press(QWidget *field, const QStringList &keys)
{
    for (const QString &key : keys) {
        const bool pressed = key == QLatin1String("wheel up") ? XSession::click(field, 4)
                : key == QLatin1String("wheel down")          ? XSession::click(field, 5)
                : key.isEmpty()                               ? XSession::keys({"BackSpace"})
                                                              : XSession::keys({key});
        if (!pressed)
            return false;
    }
    return true;
}

bool TestFieldKeys::leave(QWidget *field)
{
    return XSession::keys({QStringLiteral("Tab")}) &&
            QTest::qWaitFor([field] { return !field->hasFocus(); }, 30000);
}

bool TestFieldKeys::clickOut(QWidget *field, QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty() && label->focusPolicy() == Qt::NoFocus)
            return XSession::click(label) &&
                    QTest::qWaitFor([field] { return !field->hasFocus(); }, 30000);
    }
    return false;
}

QStringList TestFieldKeys::errorsSince(qsizetype from) const
{
    QStringList errors;
    for (qsizetype i = from; i < m_log.size(); ++i) {
        if (m_log.at(i).first == LogType::Error)
            errors << m_log.at(i).second;
    }
    return errors;
}

// The user's tries from the report: in the BEMF window the end field, 1500, Tab, 50 lands in the
// step field; in the KDM20847 panel the frequency field, Tab, 5 lands in the pulses field.
void TestFieldKeys::tab_reachedField_keepsTheKeyboard()
{
    QWidget *bemf = open(QStringLiteral("Characteristic"));
    QVERIFY(bemf);
    auto *sweep = qobject_cast<Characteristic *>(applet(QStringLiteral("Characteristic")));
    QVERIFY(typeInto(bemf->findChild<QWidget *>(QStringLiteral("lineEdit_NXTfreq_3")),
                     QStringLiteral("1500")));
    QVERIFY(XSession::keys({QStringLiteral("Tab")}));
    QVERIFY(XSession::type(QStringLiteral("50")));
    QVERIFY(XSession::keys({QStringLiteral("Tab")}));
    QTRY_COMPARE(sweep->freqTestStep.value(), 50.0);
    QCOMPARE(sweep->freqTest2.value(), 1500.0);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("comboBox_6"));

    QWidget *panel = open(QStringLiteral("SpiK847"));
    QVERIFY(panel);
    QVERIFY(typeInto(panel->findChild<QWidget *>(QStringLiteral("lineEdit_NXTfreq")),
                     QStringLiteral("1234")));
    QVERIFY(XSession::keys({QStringLiteral("Tab")}));
    QVERIFY(XSession::type(QStringLiteral("5")));
    QVERIFY(XSession::keys({QStringLiteral("Return")}));
    Applet *k847 = applet(QStringLiteral("SpiK847"));
    QTRY_COMPARE(k847->get(QStringLiteral("BurstVal")).toDouble(), 5.0);
    QCOMPARE(k847->get(QStringLiteral("NXTFreqVal")).toDouble(), 1234.0);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lineEdit_BurstVal"));
    QVERIFY(mainApp->isConnected());
}

void TestFieldKeys::tab_goesThroughTheWindowInFormOrderAndStaysInside_data()
{
    QTest::addColumn<QString>("window");
    // the form's order where the report tried it: the first stops from the named one on
    QTest::addColumn<QStringList>("order");
    for (const QString &window : Windows + QStringList {"Help:SpiK847", "Firmware"})
        QTest::newRow(qPrintable(window)) << window << QStringList();
    QTest::newRow("BEMF, the whole form")
            << "Characteristic"
            << QStringList {"comboBox_device", "lineEdit_NXTfreq_2", "lineEdit_NXTfreq_3",
                            "lineEdit_NXTfreq_4", "comboBox_6", "pushButton_launch"};
    QTest::newRow("KDM20847, the left column")
            << "SpiK847"
            << QStringList {"NXTPulse",           "NXText",        "lineEdit_NXTfreq",
                            "lineEdit_BurstVal",  "pushButton_NXTfreq", "pushButton_NXTburst",
                            "pushButton_NXTfreq_4", "DIRPulse",    "Errbext_2",
                            "pushButton_NXTfreq_3", "lineEdit_5",  "pushButton_13",
                            "pushButton_20",      "checkBox"};
}

void TestFieldKeys::tab_goesThroughTheWindowInFormOrderAndStaysInside()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    QWidget *shown = open(window);
    QVERIFY(shown);
    // a window of its own goes, so the next one opens as a user finds it (the firmware window
    // holds every other while it is open)
    const auto hide = qScopeGuard([shown] {
        if (shown->isWindow())
            shown->hide();
    });
    const QList<QWidget *> stops = tabStops(shown);
    QVERIFY(stops.size() > 1);
    QWidget *start = QApplication::focusWidget();

    const QList<QPointer<QWidget>> forward = walk(QStringLiteral("Tab"), int(stops.size()));
    const QStringList visited = names(forward);
    // every stop once, the keyboard kept at each, and back at the start: never outside
    QVERIFY2(forward.size() == stops.size(),
             qPrintable(QStringLiteral("%1 stops: ").arg(stops.size()) + visited.join(' ')));
    for (const QPointer<QWidget> &widget : forward) {
        QVERIFY2(widget && shown->isAncestorOf(widget), qPrintable(visited.join(' ')));
        QVERIFY2(stops.contains(widget.data()), qPrintable(widget->objectName()));
    }
    // by the widgets, not their names: the settings window's fields have none
    QSet<QWidget *> distinct;
    for (const QPointer<QWidget> &widget : forward)
        distinct.insert(widget.data());
    QCOMPARE(distinct.size(), stops.size());
    QCOMPARE(forward.last().data(), start);
    QCOMPARE(QApplication::focusWidget(), start);

    // the controls that stand in a group are reached one after another (the KDM20841's UPDATE
    // ALL is made on the panel, but stands among the motion parameters' buttons)
    for (const QGroupBox *group : shown->findChildren<QGroupBox *>()) {
        const auto standsIn = [group](const QWidget *widget) {
            return group->rect().contains(
                    group->mapFromGlobal(widget->mapToGlobal(widget->rect().center())));
        };
        int edges = 0;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            const bool in = standsIn(forward.at(i));
            const bool next = standsIn(forward.at((i + 1) % forward.size()));
            edges += in != next ? 1 : 0;
        }
        QVERIFY2(edges <= 2, qPrintable(group->objectName() + ": " + visited.join(' ')));
        // and in the order they stand in it, from its first
        QList<const QWidget *> members;
        for (const QPointer<QWidget> &widget : forward) {
            if (groupOf(widget, shown) == group)
                members << widget.data();
        }
        const QList<const QWidget *> expected = formOrder(members, group);
        if (!expected.isEmpty())
            members = members.mid(members.indexOf(expected.first())) +
                    members.mid(0, members.indexOf(expected.first()));
        QVERIFY2(members == expected, qPrintable(group->objectName() + ": " + visited.join(' ')));
    }
    if (!order.isEmpty())
        QCOMPARE(rotatedTo(visited, order.first()).mid(0, order.size()), order);

    // Shift+Tab goes the same way back
    const QList<QPointer<QWidget>> back = walk(QStringLiteral("shift+Tab"), int(stops.size()));
    QStringList reversed = names(back);
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(rotatedTo(reversed, visited.last()), rotatedTo(visited, visited.last()));
}

// The wheel over another field leaves the keyboard and that field alone; over the field that
// has the keyboard it steps it.
void TestFieldKeys::wheel_stepsOnlyTheFieldThatHasTheKeyboard()
{
    QWidget *panel = open(QStringLiteral("SpiK847"));
    QVERIFY(panel);
    auto *typed = panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_5"));
    auto *other = panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit"));
    QVERIFY(typed && other);
    QVERIFY(XSession::click(typed));
    QTRY_VERIFY(typed->hasFocus());
    const QString otherBefore = other->text();
    const QString typedBefore = typed->text();

    QVERIFY(XSession::click(other, 4));
    // the turn over the field with the keyboard comes after it: once that one has stepped its
    // field, the first has been dealt with
    QVERIFY(XSession::click(typed, 4));
    QTRY_VERIFY(typed->text() != typedBefore);
    QCOMPARE(typed->text(), QString::number(typedBefore.toInt() + 1));
    QVERIFY(typed->isModified());
    QCOMPARE(other->text(), otherBefore);
    QCOMPARE(QApplication::focusWidget(), typed);
    QVERIFY(XSession::keys({QStringLiteral("Escape"), QStringLiteral("Tab")}));

    // a real-number edit (the help window shows results in one) the same way
    QWidget window;
    auto *real = new CustomControls::RealEdit(&window);
    auto *keyboard = new QLineEdit(&window);
    keyboard->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
    real->setValue(1500);
    QVERIFY(XSession::click(keyboard));
    QTRY_VERIFY(keyboard->hasFocus());
    QVERIFY(XSession::click(real, 4));
    QVERIFY(XSession::type(QStringLiteral("x")));
    QTRY_COMPARE(keyboard->text(), QStringLiteral("x"));
    QCOMPARE(real->text(), QStringLiteral("1.50k"));
    QCOMPARE(QApplication::focusWidget(), keyboard);
}

void TestFieldKeys::addWheelRows(bool fields)
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("item");
    QTest::newRow("KDM20844 IHOLD box") << "SpiK844" << "comboBox_8" << "REG02K844[IHOLD]";
    QTest::newRow("KDM20844 SM box") << "SpiK844" << "comboBox_2" << "REG03K844[SM]";
    QTest::newRow("KDM20847 SM box") << "SpiK847" << "comboBox_2" << "REG02K847[SM]";
    QTest::newRow("profile step-mode box") << "ProfileMotion" << "comboBox_6" << "SM";
    QTest::newRow("profile speed slider") << "ProfileMotion" << "hsFreq2" << "Freq1";
    if (!fields)
        return;
    QTest::newRow("KDM20844 stall timeout field") << "SpiK844" << "lineEdit_2" << "REG04K844[StTo]";
    QTest::newRow("profile length field") << "ProfileMotion" << "leFS1" << "pos1";
}

QWidget *TestFieldKeys::showRowInShortArea()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    MainWindow *main = mainApp->mainWindow();
    if (!m_roomy.isValid())
        m_roomy = main->geometry();
    main->setGeometry(0, 0, 1280, 480);
    QWidget *shown = open(window);
    QWidget *found = shown ? shown->findChild<QWidget *>(control) : nullptr;
    QMdiArea *area = main->mdiArea();
    QScrollBar *bar = area->verticalScrollBar();
    if (!found || !QTest::qWaitFor([bar] { return bar->maximum() > bar->minimum(); }, 30000))
        return nullptr;
    const int middle = found->mapTo(area->viewport(), found->rect().center()).y();
    bar->setValue(bar->value() + middle - area->viewport()->height() / 2);
    return found;
}

void TestFieldKeys::strayWheel_overABoxSliderOrField_scrollsThePanelChangesNothing_data()
{
    addWheelRows(true);
}

// A turn over a box, a slider or a field that does not have the keyboard, as the pointer passes it
// while the user scrolls a panel taller than its area: the panel scrolls on, and the control, its
// item and the keyboard stay as they were.
void TestFieldKeys::strayWheel_overABoxSliderOrField_scrollsThePanelChangesNothing()
{
    QFETCH(QString, window);
    QFETCH(QString, item);
    QWidget *passed = showRowInShortArea();
    QVERIFY(passed);
    QWidget *keyboard = QApplication::focusWidget();
    QVERIFY(keyboard && keyboard != passed);
    Applet *owner = applet(window);
    const QVariant before = owner->get(item);
    QScrollBar *bar = mainApp->mainWindow()->mdiArea()->verticalScrollBar();
    const int scrolled = bar->value();
    // on towards whichever end the area has room to scroll to
    const int button = scrolled < bar->maximum() ? 5 : 4;

    QVERIFY(XSession::click(passed, button));

    QTRY_VERIFY(bar->value() != scrolled || owner->get(item) != before);
    QCOMPARE(owner->get(item), before);
    QVERIFY(bar->value() != scrolled);
    QCOMPARE(QApplication::focusWidget(), keyboard);
}

void TestFieldKeys::wheel_boxOrSliderWithTheKeyboard_stepsItAndThePanelStays_data()
{
    addWheelRows(false);
}

// The box the user clicked (its list opened, and Escape closed it) or the slider clicked keeps the
// wheel: the turn steps it, and its item with it, and the panel does not scroll.
void TestFieldKeys::wheel_boxOrSliderWithTheKeyboard_stepsItAndThePanelStays()
{
    QFETCH(QString, window);
    QFETCH(QString, item);
    QWidget *chosen = showRowInShortArea();
    QVERIFY(chosen);
    auto *box = qobject_cast<QComboBox *>(chosen);
    auto *slider = qobject_cast<QSlider *>(chosen);
    QVERIFY(XSession::click(chosen));
    if (box) {
        QTRY_VERIFY(box->view()->isVisible());
        QVERIFY(XSession::keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!box->view()->isVisible());
    }
    QTRY_VERIFY(chosen->hasFocus());
    Applet *owner = applet(window);
    const QVariant before = owner->get(item);
    QScrollBar *bar = mainApp->mainWindow()->mdiArea()->verticalScrollBar();
    const int scrolled = bar->value();
    // a box steps down its list (button 5) and a slider up its range (4), the other way where it
    // stands at that end already
    int button = box ? 5 : 4;
    if (box ? box->currentIndex() == box->count() - 1 : slider->value() == slider->maximum())
        button = 9 - button;

    QVERIFY(XSession::click(chosen, button));

    QTRY_VERIFY(owner->get(item) != before);
    QCOMPARE(bar->value(), scrolled);
    QVERIFY(chosen->hasFocus());
    // and a turn back takes it back, so the window shows what the program uses for what follows
    QVERIFY(XSession::click(chosen, 9 - button));
    QTRY_COMPARE(owner->get(item), before);
}

void TestFieldKeys::refusedText_leftInAnyField_showsTheValueInUse_data()
{
    QTest::addColumn<QString>("window");
    for (const QString &window : Windows) {
        if (window != QLatin1String("Settings"))
            QTest::newRow(qPrintable(window)) << window;
    }
}

// Every field the user can type into, bound or standing for a value: a refused text, then Tab.
void TestFieldKeys::refusedText_leftInAnyField_showsTheValueInUse()
{
    QFETCH(QString, window);
    QWidget *shown = open(window);
    QVERIFY(shown);
    int tried = 0;
    for (CustomControls::LineEdit *field : shown->findChildren<CustomControls::LineEdit *>()) {
        if (!field->isEditable() || !field->isEnabled() ||
            !(field->isBound() || field->isRealValued()))
            continue;
        const QString before = field->text();
        for (const QString &typed : refusedTextsFor(field)) {
            const qsizetype logged = m_log.size();
            QVERIFY2(typeInto(field, typed), qPrintable(field->objectName()));
            QTRY_COMPARE(field->text(), typed);
            QVERIFY(XSession::keys({QStringLiteral("Tab")}));
            QTRY_VERIFY2(!field->hasFocus(), qPrintable(field->objectName()));

            QTRY_COMPARE(field->text(), before);
            QCOMPARE(field->styleSheet(), QString());
            const QStringList errors = errorsSince(logged);
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(QStringLiteral("&quot;%1&quot;").arg(typed)) &&
                             errors.first().endsWith(QStringLiteral("; it keeps ") + before),
                     qPrintable(errors.first()));
        }
        ++tried;
    }
    QVERIFY(tried > 0);
}

// A button clicked straight from a refused text: the field shows the value in use before the
// operation starts, and the operation uses it.
void TestFieldKeys::refusedText_buttonClicked_operationUsesWhatTheFieldShows()
{
    QWidget *panel = open(QStringLiteral("SpiK847"));
    QVERIFY(panel);
    Applet *k847 = applet(QStringLiteral("SpiK847"));
    QVERIFY(k847->set(QStringLiteral("NXTFreqVal"), 10000));
    QVERIFY(k847->set(QStringLiteral("BurstVal"), 1));
    auto *pulses = panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_BurstVal"));
    auto *send = panel->findChild<QPushButton *>(QStringLiteral("pushButton_NXTburst"));
    for (const QString &typed : {QStringLiteral("2.5"), QStringLiteral("0"),
                                 QStringLiteral("-1"), QStringLiteral("99999999999")}) {
        m_program.emulator->clearRecord();
        QString shownAtSend;
        const QMetaObject::Connection watch =
                connect(mainApp->board(), &ControlBoard::signal_log, this,
                        [&](int type, const QString &text) {
                            if (type == LogType::Tx && text.contains(QLatin1String("PWM0BURST")))
                                shownAtSend = pulses->text();
                        });
        const qsizetype logged = m_log.size();
        QVERIFY2(typeInto(pulses, typed), qPrintable(typed));
        QVERIFY(XSession::click(send));
        QTRY_VERIFY_WITH_TIMEOUT(m_program.emulator->commands().contains("set PWM0BURST=1"), 30000);
        disconnect(watch);
        QCOMPARE(shownAtSend, QStringLiteral("1"));
        QCOMPARE(pulses->text(), QStringLiteral("1"));
        QCOMPARE(errorsSince(logged).size(), 1);
        QVERIFY(errorsSince(logged).first().startsWith(
                QStringLiteral("SpiK847.BurstVal: &quot;%1&quot;").arg(typed)));
        // the burst of one pulse at 10 kHz is over at once
        QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 30000);
    }
}

void TestFieldKeys::stepped_leftField_programUsesWhatItShows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    // the name the field is bound to, and the value it starts from
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<double>("used");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("readOnly");
    const QStringList upUp {"Up", "Up"};
    QTest::newRow("KDM20847 pulses, Up Up") << "SpiK847"
                                            << "lineEdit_BurstVal"
                                            << "BurstVal" << 1.0 << upUp << 3.0 << "3" << false;
    // the wheel's step stops at the least pulses a burst takes, as the keys' does
    QTest::newRow("KDM20847 pulses at 1, a wheel notch down")
            << "SpiK847"
            << "lineEdit_BurstVal"
            << "BurstVal" << 1.0 << QStringList {"wheel down"} << 1.0 << "1" << false;
    QTest::newRow("KDM20847 frequency, Down")
            << "SpiK847"
            << "lineEdit_NXTfreq"
            << "NXTFreqVal" << 1000.0 << QStringList {"Down"} << 999.0 << "999" << false;
    QTest::newRow("KDM20847 SpThr, Up Up")
            << "SpiK847"
            << "lineEdit_4"
            << "REG0CK847[SpThr]" << 0.0 << upUp << 2.0 << "2" << false;
    // a reading stays as the register holds it
    QTest::newRow("KDM20847 read-only Bemf, Up Up Up and the wheel")
            << "SpiK847"
            << "lineEdit_9"
            << "REG09K847[Bemf]" << 0.0 << QStringList {"Up", "Up", "Up", "wheel up"} << 0.0 << "0"
            << true;
    // the step stops at the field's 0, it does not wrap round to the field's top
    QTest::newRow("KDM20841 StTo at 0, Down")
            << "SpiK841"
            << "lineEdit_2"
            << "REG04K841[StTo]" << 0.0 << QStringList {"Down"} << 0.0 << "0" << false;
    // the panel keeps the frequency within 1 to 32000 Hz, and so does a step
    QTest::newRow("KDM20844 frequency at 31999, Up Up Up")
            << "SpiK844"
            << "lineEdit_NXTfreq"
            << "NXTFreqVal" << 31999.0 << QStringList {"Up", "Up", "Up"} << 32000.0 << "32000"
            << false;
    QTest::newRow("KDM20846 frequency at 2, three wheel notches down")
            << "SpiK846"
            << "lineEdit_NXTfreq"
            << "NXTFreqVal" << 2.0 << QStringList {"wheel down", "wheel down", "wheel down"} << 1.0
            << "1" << false;
    QTest::newRow("BEMF start, Up")
            << "Characteristic"
            << "lineEdit_NXTfreq_2"
            << "FreqTest1" << 1000.0 << QStringList {"Up"} << 1001.0 << "1001" << false;
    QTest::newRow("profile num of FS, Down")
            << "ProfileMotion"
            << "leFS2"
            << "pos2" << 100.0 << QStringList {"Down"} << 99.0 << "99" << false;
    QTest::newRow("SPI Raw WriteData, Up")
            << "SpiRaw"
            << "leSpiIn_15_0"
            << "SpiIn[15:0]" << 0.0 << QStringList {"Up"} << 1.0 << "1" << false;
}

// Up, Down and the wheel in a field step it as typing the next number would: once the field is
// left, the program uses what it shows. A read-only field, a reading, ignores them.
void TestFieldKeys::stepped_leftField_programUsesWhatItShows()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(double, start);
    QFETCH(QStringList, keys);
    QFETCH(double, used);
    QFETCH(QString, shown);
    QFETCH(bool, readOnly);
    Applet *owner = applet(window);
    // a reading is what the chip answered; the others start from a value the user set
    if (!readOnly)
        QVERIFY(owner->set(name, start));
    QCOMPARE(owner->get(name).toDouble(), start);
    QWidget *shownWindow = open(window);
    QVERIFY(shownWindow);
    auto *edit = shownWindow->findChild<CustomControls::LineEdit *>(field);
    QVERIFY(edit);
    QTRY_COMPARE(edit->text(), CustomControls::LineEdit::numberText(start));
    QCOMPARE(edit->isEditable(), !readOnly);
    const qsizetype logged = m_log.size();
    QVERIFY(XSession::click(edit));
    QTRY_VERIFY(edit->hasFocus());

    QVERIFY(press(edit, keys));
    if (used != start) {
        QTRY_COMPARE(edit->text(), shown);
        // stepped, not yet taken: it stands as a typed number does
        QVERIFY(edit->isModified());
    }
    QVERIFY(leave(edit));

    QTRY_COMPARE(owner->get(name).toDouble(), used);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->styleSheet(), QString());
    QCOMPARE(errorsSince(logged), QStringList());
}

// The user's try from the report: the frequency one down, the pulses two up, Send burst.
void TestFieldKeys::stepped_sendBurst_sendsWhatTheFieldsShow()
{
    Applet *k847 = applet(QStringLiteral("SpiK847"));
    QVERIFY(k847->set(QStringLiteral("NXTFreqVal"), 1000));
    QVERIFY(k847->set(QStringLiteral("BurstVal"), 1));
    QWidget *panel = open(QStringLiteral("SpiK847"));
    QVERIFY(panel);
    auto *frequency =
            panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_NXTfreq"));
    auto *pulses =
            panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_BurstVal"));
    auto *send = panel->findChild<QPushButton *>(QStringLiteral("pushButton_NXTburst"));
    QVERIFY(XSession::click(frequency));
    QTRY_VERIFY(frequency->hasFocus());
    m_program.emulator->clearRecord();

    QVERIFY(XSession::keys({"Down", "Tab", "Up", "Up"}));
    QTRY_COMPARE(pulses->text(), QStringLiteral("3"));
    QVERIFY(XSession::click(send));

    QTRY_VERIFY_WITH_TIMEOUT(m_program.emulator->commands().contains("set PWM0BURST=3"), 30000);
    QVERIFY(m_program.emulator->commands().contains("set PWM0FREQ=999"));
    QCOMPARE(frequency->text(), QStringLiteral("999"));
    QCOMPARE(pulses->text(), QStringLiteral("3"));
    QCOMPARE(k847->get(QStringLiteral("NXTFreqVal")).toDouble(), 999.0);
    QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 30000);
}

void TestFieldKeys::frequencyWithFraction_clickedInAndOut_keptAndSentAsWholeHertz_data()
{
    QTest::addColumn<QString>("window");
    for (const char *window : {"SpiK847", "SpiK846", "SpiK844", "SpiK841"})
        QTest::newRow(window) << QString::fromLatin1(window);
}

// The user's try from the report: a pipe client sets the frequency with a fraction; a click into
// the field and out again keeps it, and Set Freq sends its whole hertz.
void TestFieldKeys::frequencyWithFraction_clickedInAndOut_keptAndSentAsWholeHertz()
{
    QFETCH(QString, window);
    const QString name = window + QStringLiteral(".NXTFreqVal");
    QVERIFY(mainApp->set(name, 1500.7));
    QWidget *panel = open(window);
    QVERIFY(panel);
    auto *frequency =
            panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_NXTfreq"));
    auto *setFreq = panel->findChild<QPushButton *>(QStringLiteral("pushButton_NXTfreq"));
    QVERIFY(frequency && setFreq);
    QTRY_COMPARE(frequency->text(), QStringLiteral("1500.7"));
    const qsizetype logged = m_log.size();
    QVERIFY(XSession::click(frequency));
    QTRY_VERIFY(frequency->hasFocus());
    QVERIFY(leave(frequency));
    m_program.emulator->clearRecord();

    QVERIFY(XSession::click(setFreq));
    QTRY_VERIFY_WITH_TIMEOUT(m_program.emulator->commands().contains("set PWM0FREQ=1500"), 30000);
    QVariant kept;
    QVERIFY(mainApp->get(name, &kept));
    QCOMPARE(kept.toDouble(), 1500.7);
    QCOMPARE(frequency->text(), QStringLiteral("1500.7"));
    QCOMPARE(errorsSince(logged), QStringList());
}

void TestFieldKeys::untouchedField_keyboardPassesThrough_valueStays_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    // the name the field stands for, and the value a client set
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    // how the keyboard comes into the field: "click", or "opened" with the window, which gives it
    // to its first number field; and how it leaves: "Tab" or "click"
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // a profile speed's field shows its slider, not the speed a client set: the slider moved
    // before the client's set, so that the field shows a number the program wrote
    QTest::addColumn<QString>("slider");
    // the frequency field keeps what it takes within 1 to 32000 Hz, but only what is typed
    QTest::newRow("KDM20847 frequency 40000, click, Tab")
            << "SpiK847"
            << "lineEdit_NXTfreq"
            << "NXTFreqVal" << 40000.0 << "click"
            << "Tab"
            << "";
    QTest::newRow("KDM20847 frequency -5, click, click")
            << "SpiK847"
            << "lineEdit_NXTfreq"
            << "NXTFreqVal" << -5.0 << "click"
            << "click"
            << "";
    QTest::newRow("KDM20847 frequency 0.5, opened, click")
            << "SpiK847"
            << "lineEdit_NXTfreq"
            << "NXTFreqVal" << 0.5 << "opened"
            << "click"
            << "";
    QTest::newRow("KDM20847 frequency 1e308, opened, Tab")
            << "SpiK847"
            << "lineEdit_NXTfreq"
            << "NXTFreqVal" << 1e308 << "opened"
            << "Tab"
            << "";
    QTest::newRow("KDM20841 frequency 40000, click, click")
            << "SpiK841"
            << "lineEdit_NXTfreq"
            << "NXTFreqVal" << 40000.0 << "click"
            << "click"
            << "";
    QTest::newRow("KDM20847 MSP, click, Tab")
            << "SpiK847"
            << "lineEdit"
            << "REG04K847[MSP]" << 12.0 << "click"
            << "Tab"
            << "";
    // a profile speed counts by its whole part within Freqmin to Freqmax, but only as typed
    QTest::newRow("profile speed 2.5, click, Tab")
            << "ProfileMotion"
            << "leFreq2"
            << "Freq1" << 2.5 << "click"
            << "Tab"
            << "hsFreq2";
    QTest::newRow("profile speed 5000, click, click")
            << "ProfileMotion"
            << "leFreq3"
            << "Freq2" << 5000.0 << "click"
            << "click"
            << "hsFreq3";
    QTest::newRow("profile speed 2.5, opened, click")
            << "ProfileMotion"
            << "leFreq2"
            << "Freq1" << 2.5 << "opened"
            << "click"
            << "hsFreq2";
}

// The user's try from the report: a client sets a value the field would not take typed; the
// keyboard comes into the field and leaves it with nothing typed. The value stays as it was set,
// the field shows what it showed, and no line is written.
void TestFieldKeys::untouchedField_keyboardPassesThrough_valueStays()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(double, value);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(QString, slider);
    Applet *owner = applet(window);
    const QVariant before = owner->get(name);
    const auto restore = qScopeGuard([&] { owner->set(name, before); });
    QWidget *shown = open(window);
    QVERIFY(shown);
    // a window opened afresh gives the keyboard to its first number field
    if (in == QLatin1String("opened"))
        shown->hide();
    if (!slider.isEmpty()) {
        auto *moved = shown->findChild<QSlider *>(slider);
        QVERIFY(moved);
        moved->setValue(moved->value() > moved->minimum() ? moved->value() - 1
                                                          : moved->value() + 1);
    }
    QVERIFY(mainApp->set(window + QLatin1Char('.') + name, value));
    QCOMPARE(open(window), shown);
    auto *edit = shown->findChild<CustomControls::LineEdit *>(field);
    QVERIFY(edit);
    // a bound field shows the value set; a profile speed's shows its slider
    if (edit->isBound())
        QTRY_COMPARE(edit->text(), CustomControls::LineEdit::numberText(value));
    const QString text = edit->text();
    const qsizetype logged = m_log.size();
    if (in == QLatin1String("click"))
        QVERIFY(XSession::click(edit));
    QTRY_VERIFY(edit->hasFocus());

    QVERIFY(out == QLatin1String("Tab") ? leave(edit) : clickOut(edit, shown));

    QVariant kept;
    QVERIFY(mainApp->get(window + QLatin1Char('.') + name, &kept));
    QCOMPARE(kept.toDouble(), value);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->styleSheet(), QString());
    QCOMPARE(errorsSince(logged), QStringList());
}

void TestFieldKeys::registerField_noWholeNumber_refusedAndWrittenNowhere_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    QTest::newRow("1.9") << "1.9"
                         << "is not a whole number";
    QTest::newRow("1.5") << "1.5"
                         << "is not a whole number";
    QTest::newRow("abc") << "abc"
                         << "is not a number";
    QTest::newRow("3x") << "3x"
                        << "is not a number";
    QTest::newRow("empty") << ""
                           << "is not a number";
}

// The user's try from the report: MSP 12 and Return, then a text that is no whole number, Tab and
// Write. The text is refused as a variable's field refuses one, and the chip gets 12.
void TestFieldKeys::registerField_noWholeNumber_refusedAndWrittenNowhere()
{
    QFETCH(QString, typed);
    QFETCH(QString, why);
    Applet *k847 = applet(QStringLiteral("SpiK847"));
    QWidget *panel = open(QStringLiteral("SpiK847"));
    QVERIFY(panel);
    auto *msp = panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit"));
    auto *write = panel->findChild<QPushButton *>(QStringLiteral("pushButton_8"));
    QVERIFY(msp && write);
    QCOMPARE(msp->accessibleName(), QStringLiteral("REG04K847[MSP]"));
    QVERIFY(typeInto(msp, QStringLiteral("12")));
    QVERIFY(XSession::keys({QStringLiteral("Return")}));
    QTRY_COMPARE(k847->get(QStringLiteral("REG04K847[MSP]")).toUInt(), 12u);
    const qsizetype logged = m_log.size();

    QVERIFY(XSession::keys({QStringLiteral("ctrl+a")}));
    QVERIFY(typed.isEmpty() ? press(msp, {QString()}) : XSession::type(typed));
    QTRY_COMPARE(msp->text(), typed);
    QVERIFY(leave(msp));

    QTRY_COMPARE(msp->text(), QStringLiteral("12"));
    QCOMPARE(msp->styleSheet(), QString());
    QCOMPARE(k847->get(QStringLiteral("REG04K847[MSP]")).toUInt(), 12u);
    const QStringList errors = errorsSince(logged);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first(),
             QStringLiteral("SpiK847.REG04K847[MSP]: \"%1\" %2; it keeps 12")
                     .arg(typed, why)
                     .toHtmlEscaped());

    m_program.board->chip.clearFrames();
    QVERIFY(XSession::click(write));
    // waited for with events running: the program sends the write from this thread's loop
    QTRY_VERIFY_WITH_TIMEOUT(!m_program.board->chip.frames().isEmpty(), 30000);
    QTRY_COMPARE(m_program.board->chip.peekRegister(4),
                 k847->get(QStringLiteral("REG04K847[]")).toUInt());
    QCOMPARE(k847->get(QStringLiteral("REG04K847[MSP]")).toUInt(), 12u);
}

// A text that is no whole number still pending when the panel is closed: refused as on leaving
// the field, and the register keeps its number.
void TestFieldKeys::registerField_refusedTextPending_panelClosed_keepsTheValue()
{
    Applet *k847 = applet(QStringLiteral("SpiK847"));
    QVERIFY(k847->set(QStringLiteral("REG00K847[NOP]"), 5));
    QWidget *panel = open(QStringLiteral("SpiK847"));
    QVERIFY(panel);
    auto *nop = panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_5"));
    QVERIFY(nop);
    QTRY_COMPARE(nop->text(), QStringLiteral("5"));
    const qsizetype logged = m_log.size();
    QVERIFY(typeInto(nop, QStringLiteral("7x")));
    QTRY_COMPARE(nop->text(), QStringLiteral("7x"));

    QVERIFY(XSession::keys({QStringLiteral("ctrl+w")}));

    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 30000);
    QTRY_COMPARE(errorsSince(logged).size(), 1);
    QCOMPARE(k847->get(QStringLiteral("REG00K847[NOP]")).toUInt(), 5u);
    QCOMPARE(nop->text(), QStringLiteral("5"));
    QVERIFY(errorsSince(logged).first().startsWith(
            QStringLiteral("SpiK847.REG00K847[NOP]: \"7x\" is not a number").toHtmlEscaped()));
}

void TestFieldKeys::arrayText_boundField_refusedAsNoNumber_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    // the name the field is bound to, and the value it holds
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("start");
    // "typed", "typed, Return" or "pasted", then the field is left
    QTest::addColumn<QString>("way");
    const struct
    {
        const char *window;
        const char *field;
        const char *name;
        double start;
    } fields[] = {
            {"SpiK847", "lineEdit", "REG04K847[MSP]", 12},
            {"SpiK846", "lineEdit", "REG04K846[MSP]", 12},
            {"SpiK844", "lineEdit_2", "REG04K844[StTo]", 3},
            {"SpiK841", "lineEdit_2", "REG04K841[StTo]", 3},
            {"ProfileMotion", "leFS2", "pos2", 100},
            {"Characteristic", "lineEdit_NXTfreq_4", "FreqTestStep", 100},
    };
    for (const auto &f : fields) {
        for (const char *way : {"typed", "typed, Return", "pasted"})
            QTest::addRow("%s %s, %s", f.window, f.name, way)
                    << QString::fromLatin1(f.window) << QString::fromLatin1(f.field)
                    << QString::fromLatin1(f.name) << f.start << QString::fromLatin1(way);
    }
}

// The user's try from the report: "#5" in a field bound to a register field or a variable is a
// text that is no number, refused as any other, with nothing written; the mode menu offers no
// ARRAY, so the field goes on showing the value in use.
void TestFieldKeys::arrayText_boundField_refusedAsNoNumber()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(double, start);
    QFETCH(QString, way);
    Applet *owner = applet(window);
    QVERIFY(owner->set(name, start));
    QWidget *shown = open(window);
    QVERIFY(shown);
    auto *edit = shown->findChild<CustomControls::LineEdit *>(field);
    QVERIFY(edit);
    QCOMPARE(edit->accessibleName(), name);
    const QString inUse = CustomControls::LineEdit::numberText(start);
    QTRY_COMPARE(edit->text(), inUse);
    const qsizetype logged = m_log.size();
    m_program.emulator->clearRecord();
    const QString typed = QStringLiteral("#5");

    if (way == QLatin1String("pasted")) {
        QApplication::clipboard()->setText(typed);
        QVERIFY(XSession::click(edit));
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(XSession::keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")}));
    } else {
        QVERIFY(typeInto(edit, typed));
    }
    QTRY_COMPARE(edit->text(), typed);
    if (way == QLatin1String("typed, Return")) {
        QVERIFY(XSession::keys({QStringLiteral("Return")}));
        // red for the user to mend while still in the field
        QTRY_COMPARE(edit->styleSheet(), QStringLiteral("color:red"));
        QCOMPARE(edit->text(), typed);
        QCOMPARE(owner->get(name).toDouble(), start);
    }
    QVERIFY(leave(edit));

    QTRY_COMPARE(edit->text(), inUse);
    QCOMPARE(edit->styleSheet(), QString());
    QCOMPARE(owner->get(name).toDouble(), start);
    const QStringList errors = errorsSince(logged);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().endsWith(QStringLiteral(": &quot;#5&quot; is not a number; it keeps ") +
                                     inUse),
             qPrintable(errors.first()));
    for (const QByteArray &command : m_program.emulator->commands())
        QVERIFY2(!command.startsWith("set "), command.constData());

    // the mode menu has no ARRAY to choose, by the keys or by a click
    QVERIFY(XSession::click(edit, 3));
    QMenu *menu = edit->modeMenu();
    QTRY_VERIFY(menu->isVisible());
    QAction *array = menu->actions().value(3);
    QVERIFY(array && array->text() == QLatin1String("ARRAY"));
    QVERIFY(!array->isEnabled());
    QVERIFY(XSession::clickAt(menu->mapToGlobal(menu->actionGeometry(array).center())));
    QVERIFY(menu->isVisible());
    QVERIFY(XSession::keys(QStringList(4, QStringLiteral("Down"))));
    QTRY_VERIFY(menu->activeAction());
    QVERIFY(menu->activeAction() != array);
    QVERIFY(XSession::keys({QStringLiteral("Escape")}));
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(!edit->isArrayMode());
    // so the field shows what a client sets, and a number it cannot hold is refused, not cut
    const double next = start + 1;
    QVERIFY(mainApp->set(owner->objectName() + QLatin1Char('.') + name, next));
    QTRY_COMPARE(edit->text(), CustomControls::LineEdit::numberText(next));
    if (edit->fieldWidth() > 0) {
        const QString beyond = QString::number(quint64(1) << edit->fieldWidth());
        QVERIFY(typeInto(edit, beyond));
        QTRY_COMPARE(edit->text(), beyond);
        QVERIFY(leave(edit));
        QTRY_COMPARE(edit->text(), CustomControls::LineEdit::numberText(next));
        QCOMPARE(owner->get(name).toDouble(), next);
    }
}

void TestFieldKeys::spiRaw_refusedByReturnThenLeft_oneLine_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    QTest::newRow("clock, letters") << "leSPIFreq"
                                    << "abc"
                                    << "is not a number";
    QTest::newRow("clock, above its limit") << "leSPIFreq"
                                            << "99999"
                                            << "is above 10000";
    // said as every field of whole numbers says it
    QTest::newRow("clock, fraction") << "leSPIFreq"
                                     << "1.5"
                                     << "is not a whole number";
    QTest::newRow("WriteData, beyond 16 bits") << "leSpiIn_15_0"
                                               << "70000"
                                               << "is outside 0 to 65535";
    QTest::newRow("WriteData, letters") << "leSpiIn_15_0"
                                        << "abc"
                                        << "is not a number";
}

// Return first leaves the refused text red in the field, also when the item is read meanwhile;
// Tab then gives it up with its line, as leaving it straight away does.
void TestFieldKeys::spiRaw_refusedByReturnThenLeft_oneLine()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, why);
    QWidget *shown = open(QStringLiteral("SpiRaw"));
    QVERIFY(shown);
    auto *edit = shown->findChild<CustomControls::LineEdit *>(field);
    QVERIFY(edit);
    const QString before = edit->text();
    const qsizetype logged = m_log.size();
    QVERIFY(typeInto(edit, typed));
    QVERIFY(XSession::keys({QStringLiteral("Return")}));
    QTRY_COMPARE(edit->styleSheet(), QStringLiteral("color:red"));
    QCOMPARE(edit->text(), typed);
    // a pipe client reads the item meanwhile, which shows it again in this panel's fields
    QVariant read;
    QVERIFY(mainApp->get(QStringLiteral("SpiRaw.") + edit->accessibleName(), &read));
    QCOMPARE(edit->text(), typed);

    QVERIFY(leave(edit));

    QTRY_COMPARE(edit->text(), before);
    QCOMPARE(edit->styleSheet(), QString());
    const QStringList errors = errorsSince(logged);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().endsWith(
                     QStringLiteral(": &quot;%1&quot; %2; it keeps ").arg(typed, why) + before),
             qPrintable(errors.first()));
}

// The field's context menu changes the number form: a number still pending is taken first, a
// refused text gives way to the value in use, and the new form shows the value in use.
void TestFieldKeys::modeMenu_showsTheValueInUseInTheNewForm()
{
    auto *sweep = qobject_cast<Characteristic *>(applet(QStringLiteral("Characteristic")));
    QVERIFY(sweep->set(QStringLiteral("FreqTest1"), 1000));
    QVERIFY(sweep->set(QStringLiteral("FreqTest2"), 2000));
    QWidget *bemf = open(QStringLiteral("Characteristic"));
    QVERIFY(bemf);
    auto *end = bemf->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_NXTfreq_3"));
    QVERIFY(end);
    const auto choose = [end](int item) {
        // the menu lists HEX, BIN, DEC, ARRAY
        if (!XSession::click(end, 3) ||
            !QTest::qWaitFor([end] { return end->modeMenu()->isVisible(); }, 30000))
            return false;
        return XSession::keys(QStringList(item, QStringLiteral("Down")) + QStringList {"Return"}) &&
                QTest::qWaitFor([end] { return !end->modeMenu()->isVisible(); }, 30000);
    };
    const qsizetype logged = m_log.size();

    // typed, not yet taken, then HEX
    QVERIFY(typeInto(end, QStringLiteral("1234")));
    QVERIFY(choose(1));
    QTRY_COMPARE(end->text(), QStringLiteral("4D2"));
    QCOMPARE(sweep->freqTest2.value(), 1234.0);
    QCOMPARE(end->styleSheet(), QString());
    QVERIFY(errorsSince(logged).isEmpty());

    // refused by Return, then DEC
    QVERIFY(typeInto(end, QStringLiteral("xyz")));
    QVERIFY(XSession::keys({QStringLiteral("Return")}));
    QTRY_COMPARE(end->styleSheet(), QStringLiteral("color:red"));
    QVERIFY(choose(3));
    QTRY_COMPARE(end->text(), QStringLiteral("1234"));
    QCOMPARE(sweep->freqTest2.value(), 1234.0);
    QCOMPARE(end->styleSheet(), QString());
    const QStringList errors = errorsSince(logged);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("End frequency: &quot;xyz&quot;")),
             qPrintable(errors.first()));
    QVERIFY(leave(end));
}

MAROVIK_X11_TEST_MAIN(TestFieldKeys)

#include "tst_fieldkeys.moc"
