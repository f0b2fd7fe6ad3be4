#include "profilemotion.h"

#include "appletshell.h"
#include "boardoperation.h"
#include "controlboard.h"
#include "filelinereport.h"
#include "heldcontrols.h"
#include "lineedit.h"
#include "logtype.h"
#include "numberconvert.h"
#include "numbertext.h"
#include "peerapplets.h"
#include "toolslog.h"
#include "typednumber.h"
#include "ui_profilemotion.h"

#include <QPainter>
#include <QPen>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

ProfileMotion *profileMotionApplet = nullptr;

namespace {

const QString SendName = QStringLiteral("sendProfile");
// A board connection starts every profile from these speeds, within this slider range.
constexpr int ResumeSliderMaximum = 1000;
constexpr int ResumeFreq1 = 200;
constexpr int ResumeFreq2 = 400;
constexpr int ResumeFreq3 = 200;
// Step modes in the order of the step-mode box: NXT pulses per full step.
constexpr int StepModes[] = {32, 16, 8, 4, 2, 1};
// The longest segment its field shows: 32 unsigned bits.
constexpr double LargestLength = 4294967295.0;
// The slowest speed, as the sliders go: one full step per second, which is at least the 1 Hz the
// board's pulse generator runs at whatever the step mode.
constexpr double LowestSpeed = 1;
constexpr int LowestPulseHz = 1;
constexpr double NoLimit = std::numeric_limits<double>::max();

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

// The drawing's height of a speed: a higher speed stands higher, 0.25 pixel per FS/s.
int drawnHeight(double speed)
{
    return CustomControls::toInt(420 - 0.25 * speed - 25);
}

} // namespace

ProfileMotion::ProfileMotion(QWidget *parent)
    : Applet(parent),
      m_held(new CustomControls::HeldControls(
              this, [this] { return sendButtons(); }, [this] { return sendButtons(); }))
{
    setObjectName(QStringLiteral("ProfileMotion"));
    // the size profilemotion.ui draws the panel at
    buildFormWhenShown(QSize(669, 491));
    setWindowTitle(QStringLiteral("NXT frequency profile"));
}

void ProfileMotion::buildForm()
{
    ui = new Ui::ProfileMotion;
    ui->setupUi(this);
    // The speed edits stand for the real variables Freq1 to Freq3 without being bound to them:
    // they read a decimal number as the bound edits do, and refuse, red, a text that is none. A
    // step stops at Freqmin and Freqmax, which tieSpeedLimits keeps them to.
    for (CustomControls::LineEdit *edit : speedEdits()) {
        edit->setRealValued(true);
        edit->setStepLimits(freqMin.value(), freqMax.value());
    }
    const std::pair<CustomControls::LineEdit *, Variable *> typedSpeeds[] = {
            {ui->leFreq2, &freq1}, {ui->leFreq3, &freq2}, {ui->leFreq4, &freq2},
            {ui->leFreq5, &freq3}};
    for (const auto &[edit, speed] : typedSpeeds) {
        connect(edit, &CustomControls::LineEdit::signal_refused, this,
                [this, edit = edit, speed = speed](const QString &text, const QString &why) {
                    speedRefused(edit, speed, text, why);
                });
    }
    // Unbound, the speed edits and the step-mode box still show an item each: a snippet dragged
    // out of one names it, as one of a bound control does.
    const std::pair<CustomControls::UniversalControl *, const char *> shownItems[] = {
            {ui->leFreq1, "Freq1"}, {ui->leFreq2, "Freq1"}, {ui->leFreq3, "Freq2"},
            {ui->leFreq4, "Freq2"}, {ui->leFreq5, "Freq3"}, {ui->leFreq6, "Freq3"},
            {ui->comboBox_6, "SM"}};
    for (const auto &[control, item] : shownItems)
        control->setShownItem(QLatin1String(item));
    m_held->refresh();
    // a form built on its first show, after the values came in
    showProfile();
}

ProfileMotion::~ProfileMotion()
{
    delete ui;
}

bool ProfileMotion::init()
{
    const std::pair<Variable *, const char *> definitions[] = {
            {&freq1, "@variable=Freq1@value=25"},
            {&freq2, "@variable=Freq2@value=25"},
            {&freq3, "@variable=Freq3@value=25"},
            {&pos1, "@variable=pos1@value=10"},
            {&pos2, "@variable=pos2@value=100"},
            {&pos3, "@variable=pos3@value=100"},
            {&pos4, "@variable=pos4@value=100"},
            {&pos5, "@variable=pos5@value=10"},
            {&freqMax, "@variable=Freqmax@value=1000"},
            {&freqMin, "@variable=Freqmin@value=1"},
            {&sm, "@variable=SM@value=32"},
    };
    for (const auto &[variable, text] : definitions)
        variable->setDefinition(QLatin1String(text));
    // A segment is a whole count of full steps, none negative: a fraction or a negative count is
    // refused where it is typed or set, rather than sent as a position behind the one before. Its
    // field shows 32 unsigned bits in every number form, and takes no more.
    for (Variable *length : {&pos1, &pos2, &pos3, &pos4, &pos5}) {
        length->setRange(0, LargestLength);
        length->setWholeNumbersOnly(true);
    }
    // The step mode is one the step-mode box offers, however it is set: any other would send the
    // profile's pulses scaled by a number the window does not show.
    sm.setAllowedValues(QList<double>(std::begin(StepModes), std::end(StepModes)));
    // A speed below one full step per second (0, negative, not a number) is refused however it
    // comes in, rather than sent to a generator that takes no such frequency. The limits of a
    // typed speed keep to the same, Freqmin never above Freqmax: set by name, they open no way
    // round it.
    for (Variable *speed : {&freq1, &freq2, &freq3})
        speed->setRange(LowestSpeed, NoLimit);
    tieSpeedLimits();
    for (Variable *limit : {&freqMin, &freqMax})
        connect(limit, &Variable::signal_updateSet, this, &ProfileMotion::tieSpeedLimits,
                Qt::UniqueConnection);
    for (const auto &definition : definitions)
        addVariable(definition.first);
    // The window shows what Send profile uses, whichever way it came in (a client, a help
    // window's Set, a file), open or not; each change only what it changes, so a speed typed and
    // not yet taken in another edit stays.
    if (!m_defined) {
        const Variable *speeds[] = {&freq1, &freq2, &freq3};
        for (int k = 0; k < 3; ++k)
            connect(speeds[k], &Variable::signal_updateSet, this, [this, k] { showSpeed(k); });
        connect(&sm, &Variable::signal_updateSet, this, &ProfileMotion::showStepMode);
    }
    m_defined = true;
    showProfile();
    return true;
}

QList<CustomControls::LineEdit *> ProfileMotion::speedEdits() const
{
    return {ui->leFreq1, ui->leFreq2, ui->leFreq3, ui->leFreq4, ui->leFreq5, ui->leFreq6};
}

void ProfileMotion::tieSpeedLimits()
{
    if (m_limitsFromFile)
        return;
    freqMin.setRange(LowestSpeed, freqMax.value());
    freqMax.setRange(freqMin.value(), NoLimit);
    // a step stops where a typed speed is brought back to
    if (ui) {
        for (CustomControls::LineEdit *edit : speedEdits())
            edit->setStepLimits(freqMin.value(), freqMax.value());
    }
}

void ProfileMotion::beginFileValues(const QStringList &names)
{
    // An exported file gives Freqmax before Freqmin: the pair is judged as the file leaves it, so
    // a range wholly below the one in use loads as well as any other.
    if (!names.contains(freqMin.name()) || !names.contains(freqMax.name()))
        return;
    m_freqMinBefore = freqMin.value();
    m_freqMaxBefore = freqMax.value();
    freqMin.setRange(LowestSpeed, NoLimit);
    freqMax.setRange(LowestSpeed, NoLimit);
    m_limitsFromFile = true;
}

QStringList ProfileMotion::endFileValues(const QList<FileLine> &taken, FileLineReport &report)
{
    if (!m_limitsFromFile)
        return QStringList();
    m_limitsFromFile = false;
    QStringList takenBack;
    if (freqMin.value() > freqMax.value()) {
        // the lines that gave the two their values: the last of each name
        QList<FileLine> lines;
        for (const Variable *limit : {&freqMax, &freqMin}) {
            const auto line = std::find_if(taken.crbegin(), taken.crend(),
                                           [limit](const FileLine &candidate) {
                                               return candidate.name == limit->name();
                                           });
            if (line != taken.crend())
                lines.append(*line);
        }
        std::sort(lines.begin(), lines.end(), [](const FileLine &a, const FileLine &b) {
            return a.number < b.number;
        });
        QStringList numbers;
        QStringList texts;
        for (const FileLine &line : std::as_const(lines)) {
            numbers << QString::number(line.number);
            texts << line.text;
            takenBack << line.name;
        }
        const QString why = QStringLiteral("Freqmin %1 is above Freqmax %2")
                                    .arg(exactNumberText(freqMin.value()),
                                         exactNumberText(freqMax.value()));
        report.lineNotTaken(
                lines.size() > 1
                        ? QStringLiteral("lines %1, %2 refused (%3); both kept as they were")
                                  .arg(numbers.join(QStringLiteral(" and ")),
                                       texts.join(QStringLiteral(" and ")), why)
                        : QStringLiteral("line %1, %2 refused (%3); kept as it was")
                                  .arg(numbers.value(0), texts.value(0), why));
        freqMin = m_freqMinBefore;
        freqMax = m_freqMaxBefore;
    }
    tieSpeedLimits();
    return takenBack;
}

QVariant ProfileMotion::run(const QString &function, const QVariant &, const QVariant &,
                            const QVariant &, const QVariant &, const QVariant &)
{
    if (!functionHelp.contains(SendName))
        functionHelp.insert(SendName,
                            FunctionHelp {QStringLiteral("Send command to move according to the "
                                                         "selected moving profile"),
                                          QString(), QString()});
    if (function != SendName)
        return false;
    // one operation on the board, refused as a whole while another runs
    ControlBoard *link = AppletShell::instance()->board();
    if (link && link->refuseWhileOperation(QStringLiteral("motion profile"))) {
        reportRunRefused();
        return false;
    }
    // the function's outcome is in the log, in one line that says why it failed; callers have
    // always been answered false
    if (!sendProfile())
        reportRunRefused();
    return false;
}

bool ProfileMotion::functionReachesBoard(const QString &function)
{
    return function == SendName;
}

bool ProfileMotion::accessParameter(int, const QString &)
{
    return false;
}

bool ProfileMotion::writeParameter(const QString &name)
{
    return binding(name) != nullptr;
}

void ProfileMotion::resume()
{
    // the speeds are set through the sliders' own handlers, as the user would set them
    ensureForm();
    resetSliders();
}

QStringList ProfileMotion::driverPanels()
{
    return {QStringLiteral("SpiK841"), QStringLiteral("SpiK844"), QStringLiteral("SpiK846"),
            QStringLiteral("SpiK847")};
}

ProfileMotion::Profile ProfileMotion::profile() const
{
    Profile profile;
    profile.freq1 = freq1.value();
    profile.freq2 = freq2.value();
    profile.freq3 = freq3.value();
    const Variable *lengths[] = {&pos1, &pos2, &pos3, &pos4, &pos5};
    for (int i = 0; i < 5; ++i)
        profile.pos[i] = lengths[i]->value();
    profile.sm = sm.value();
    return profile;
}

bool ProfileMotion::profileCommands(const Profile &profile, QList<QByteArray> *commands,
                                    QString *refusal)
{
    QList<QByteArray> built;
    // Each value goes through the one checked conversion: a cast of NaN, an infinity or a value
    // beyond an int would send the board whatever the processor makes of it. It takes the value
    // as shown, so a speed that shows as 3 goes at SM 32 as 96, never 95. A frequency is sent
    // only where the generator runs at it, from 1 Hz up.
    enum Kind { Position, Frequency };
    const auto item = [&](const char *name, double fullSteps, const QString &what, Kind kind) {
        const double pulses = fullSteps * profile.sm;
        int whole = 0;
        QString why;
        if (!CustomControls::toShownInt(fullSteps, &whole, profile.sm))
            why = QStringLiteral("is no whole number the board can take");
        else if (kind == Frequency && whole < LowestPulseHz)
            why = QStringLiteral("Hz is below the %1 Hz the board takes at least")
                          .arg(LowestPulseHz);
        if (!why.isEmpty()) {
            if (refusal)
                *refusal = QStringLiteral("%1 = %2 × SM = %3 %4")
                                   .arg(QLatin1String(name), what, exactNumberText(pulses), why);
            return false;
        }
        built << "set " + QByteArray(name) + '=' + QByteArray::number(whole);
        return true;
    };
    const QString positionNames[] = {QStringLiteral("pos1"), QStringLiteral("(pos1 + pos2)"),
                                     QStringLiteral("(pos1 + pos2 + pos3)"),
                                     QStringLiteral("(pos1 + pos2 + pos3 + pos4)"),
                                     QStringLiteral("(pos1 + pos2 + pos3 + pos4 + pos5)")};
    built << "set PWM0STOP";
    if (!item("PWM0FREQ", profile.freq1, QStringLiteral("Freq1"), Frequency))
        return false;
    double end = 0;
    for (int i = 0; i < 5; ++i) {
        end += profile.pos[i];
        const QByteArray name = "STEPPERPOS" + QByteArray::number(i + 1);
        if (!item(name.constData(), end, positionNames[i], Position))
            return false;
    }
    if (!item("STEPPERFREQ1", profile.freq1, QStringLiteral("Freq1"), Frequency) ||
        !item("STEPPERFREQ2", profile.freq2, QStringLiteral("Freq2"), Frequency) ||
        !item("STEPPERFREQ3", profile.freq3, QStringLiteral("Freq3"), Frequency) ||
        !item("PWM0FREQ", profile.freq1, QStringLiteral("Freq1"), Frequency))
        return false;
    built << "set PWMSTEPPERPROFILE0";
    if (commands)
        *commands = built;
    return true;
}

bool ProfileMotion::sendProfile()
{
    // All twelve are built before anything goes out, so a refused value leaves the board and the
    // panels as they were, and events run during the sending cannot mix two profiles.
    QList<QByteArray> commands;
    QString refusal;
    if (!profileCommands(profile(), &commands, &refusal)) {
        const QString text = QStringLiteral("Motion profile not sent: %1").arg(refusal);
        qCDebug(lcTools).noquote() << text;
        emit signal_log(LogType::Failure, text);
        return false;
    }
    // Asked for from an event of another command's wait for the board: every command would be
    // refused. Looked at before the operation begins, so a refused profile holds no window's
    // controls, not even for a moment; while another operation runs, that one's refusal says so.
    ControlBoard *link = AppletShell::instance()->board();
    if (link && link->refuseWhileBusy(QStringLiteral("motion profile")))
        return false;
    // one operation on the board: while another runs (a burst, a sweep) none of it is sent
    const BoardOperation operation(link, QStringLiteral("the motion profile is sent"),
                                   QStringLiteral("motion profile"),
                                   BoardOperation::LetsRequestsThrough);
    if (operation.isRefused())
        return false;
    // An active panel whose generator runs stops it and shows so as its NXTPulse clears.
    for (const QString &panel : driverPanels()) {
        if (Variable *pulse = PeerApplets::variable(panel, QStringLiteral("NXTPulse")))
            *pulse = 0;
    }
    // the commands before the start that the board did not take, and those never sent
    QList<QByteArray> notTaken;
    qsizetype notSent = 0;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        // The user's Disconnect, or the main window's close, asked for while the last command
        // waited is taken now. The board the profile began on gone, the rest is not sent, not
        // even to a board connected again meanwhile: the motor must not start on a board the user
        // has let go of.
        if (i > 0)
            AppletShell::instance()->takeUserStops();
        if (link && link->operationLostLink()) {
            notSent = commands.size() - i;
            break;
        }
        const bool start = i == commands.size() - 1;
        // A profile the board took only in part is not started: the motor would run on what the
        // board still held of an older one.
        if (start && !notTaken.isEmpty())
            break;
        if (start)
            qCDebug(lcTools).noquote() << "Sets NXT pulse frequency to "
                                       << '"' + QString::fromLatin1(commands.at(i - 1)) + '"';
        // the settings go on after one the board did not take, so that it holds as much of the
        // profile as it takes; a command counts only where the board acknowledges it (NAME:ok)
        QByteArray reply;
        if (!link || !link->transfer(commands.at(i), &reply) ||
            !link->takeSetReply(commands.at(i), reply))
            notTaken << commands.at(i);
    }
    if (notTaken.isEmpty() && notSent == 0)
        return true;
    // One line, listed whether or not Log is ticked: the user must know the motor did not start.
    // The link says why each command failed; this line says what it meant for the profile.
    QStringList why;
    if (!notTaken.isEmpty()) {
        QString named = QStringLiteral("the board did not take \"%1\"")
                                .arg(QString::fromLatin1(notTaken.first()));
        if (notTaken.size() == 2)
            named += QStringLiteral(" and 1 other command");
        else if (notTaken.size() > 2)
            named += QStringLiteral(" and %1 other commands").arg(notTaken.size() - 1);
        why << named;
    }
    if (notSent > 0)
        why << QStringLiteral("the connection ended before %1 of its %2 commands were sent")
                        .arg(notSent)
                        .arg(commands.size());
    const QString text =
            QStringLiteral("Motion profile not started: %1").arg(why.join(QStringLiteral("; ")));
    qCDebug(lcTools).noquote() << text;
    emit signal_log(LogType::Error, text.toHtmlEscaped());
    return false;
}

QList<QWidget *> ProfileMotion::sendButtons() const
{
    return CustomControls::HeldControls::functionButtons(this);
}

void ProfileMotion::setLabels(int first, double speed)
{
    QLabel *labels[] = {ui->labelFreq1, ui->labelFreq2, ui->labelFreq3,
                        ui->labelFreq4, ui->labelFreq5, ui->labelFreq6};
    const QString text = numberText(speed * sm.value());
    labels[first]->setText(text);
    labels[first + 1]->setText(text);
}

void ProfileMotion::updateLabels()
{
    setLabels(0, freq1.value());
    setLabels(2, freq2.value());
    setLabels(4, freq3.value());
}

void ProfileMotion::updateAccelerations(int which)
{
    // The ramp's length as the profile sends it: the variable its edit wrote, a fraction
    // included; a text the edit refused has left it as it was.
    const auto acceleration = [](double from, double to, const Variable &length) {
        // a length of 0 gives the infinite or undefined result, shown as such
        return numberText((to * to - from * from) / (2.0 * length.value()));
    };
    if (which & Acc1)
        ui->leACC1->setText(acceleration(freq1.value(), freq2.value(), pos2));
    if (which & Acc2)
        ui->leACC2->setText(acceleration(freq2.value(), freq3.value(), pos4));
}

QList<ProfileMotion::Corner> ProfileMotion::corners()
{
    return {{&freq1, ui->hsFreq2, ui->hsFreq1, ui->leFreq1, ui->leFreq2, 0},
            {&freq2, ui->hsFreq3, ui->hsFreq4, ui->leFreq4, ui->leFreq3, 2},
            {&freq3, ui->hsFreq5, ui->hsFreq6, ui->leFreq5, ui->leFreq6, 4}};
}

void ProfileMotion::showProfile()
{
    for (int k = 0; k < 3; ++k)
        showSpeed(k);
    showStepMode();
}

void ProfileMotion::showSpeed(int index)
{
    if (!ui || !m_defined)
        return;
    const QScopedValueRollback<bool> showing(m_showing, true);
    const Corner corner = corners().at(index);
    const double speed = corner.speed->value();
    // the whole number the edit shows the speed as, as far as the slider reaches
    const int position = CustomControls::toInt(shownNumber(speed));
    for (QSlider *slider : {corner.slider, corner.mirror})
        slider->setValue(qBound(slider->minimum(), position, slider->maximum()));
    corner.edit->setValue(speed);
    corner.mirrorEdit->setValue(speed);
    setLabels(corner.firstLabel, speed);
    updateAccelerations(Acc1 | Acc2);
    update();
}

void ProfileMotion::showStepMode()
{
    if (!ui || !m_defined)
        return;
    const QScopedValueRollback<bool> showing(m_showing, true);
    const auto mode = std::find(std::begin(StepModes), std::end(StepModes), sm.value());
    if (mode != std::end(StepModes))
        ui->comboBox_6->setCurrentIndex(int(std::distance(std::begin(StepModes), mode)));
    updateLabels();
}

void ProfileMotion::sliderMoved(const Corner &corner, int value, int accelerations)
{
    if (m_showing)
        return;
    *corner.speed = value;
    corner.mirror->setValue(value);
    // the speed in use, shown as such rather than as an edit still to be applied
    corner.edit->setValue(corner.speed->value());
    corner.mirrorEdit->setValue(corner.speed->value());
    setLabels(corner.firstLabel, corner.speed->value());
    updateAccelerations(accelerations);
    update();
}

void ProfileMotion::on_hsFreq2_valueChanged(int value)
{
    sliderMoved({&freq1, ui->hsFreq2, ui->hsFreq1, ui->leFreq1, ui->leFreq2, 0}, value, Acc1);
}

void ProfileMotion::on_hsFreq3_valueChanged(int value)
{
    sliderMoved({&freq2, ui->hsFreq3, ui->hsFreq4, ui->leFreq4, ui->leFreq3, 2}, value, Acc1);
}

void ProfileMotion::on_hsFreq4_valueChanged(int value)
{
    sliderMoved({&freq2, ui->hsFreq4, ui->hsFreq3, ui->leFreq4, ui->leFreq3, 2}, value,
                Acc1 | Acc2);
}

void ProfileMotion::on_hsFreq5_valueChanged(int value)
{
    sliderMoved({&freq3, ui->hsFreq5, ui->hsFreq6, ui->leFreq5, ui->leFreq6, 4}, value, Acc2);
}

void ProfileMotion::speedTyped(const Corner &corner, CustomControls::LineEdit *typed,
                               int accelerations)
{
    // A text that is no number changes nothing: it stays red until the edit is left, which then
    // shows the speed in use again. The text is read as the edit shows it, in the number form
    // chosen from its menu or named by a prefix: "19" in a HEX edit is 25.
    if (typed->holdsRefusedText())
        return;
    const double number = CustomControls::readTypedNumber(typed->text(), typed->base()).number;
    if (!std::isfinite(number)) {
        typed->refuseText(tr("is not a number"));
        return;
    }
    // The speeds are whole full steps per second, as the sliders that hold them: a fraction
    // counts by its whole part (of the number as the edit would show it), within Freqmin to
    // Freqmax and the slider's range.
    double speed = std::trunc(shownNumber(number));
    if (speed > freqMax.value())
        speed = freqMax.value();
    if (speed < freqMin.value())
        speed = freqMin.value();
    const int position = qBound(corner.slider->minimum(), CustomControls::toInt(speed),
                                corner.slider->maximum());
    // a slider that moves runs its handler
    corner.slider->setValue(position);
    corner.mirror->setValue(position);
    // One that stood there already did not, and the speed set by name may differ from it: the
    // edits, labels and variable all take the speed used.
    sliderMoved(corner, position, accelerations);
}

void ProfileMotion::speedRefused(CustomControls::LineEdit *typed, Variable *speed,
                                 const QString &text, const QString &why)
{
    typed->setValue(speed->value());
    logRefusedText(objectName() + QLatin1Char('.') + speed->name(), text, why, typed->text());
}

void ProfileMotion::on_leFreq2_editingFinished()
{
    speedTyped({&freq1, ui->hsFreq2, ui->hsFreq1, ui->leFreq2, ui->leFreq1, 0}, ui->leFreq2, Acc1);
}

void ProfileMotion::on_leFreq3_editingFinished()
{
    speedTyped({&freq2, ui->hsFreq3, ui->hsFreq4, ui->leFreq3, ui->leFreq4, 2}, ui->leFreq3, Acc1);
}

void ProfileMotion::on_leFreq4_editingFinished()
{
    speedTyped({&freq2, ui->hsFreq3, ui->hsFreq4, ui->leFreq3, ui->leFreq4, 2}, ui->leFreq4,
               Acc1 | Acc2);
}

void ProfileMotion::on_leFreq5_editingFinished()
{
    speedTyped({&freq3, ui->hsFreq5, ui->hsFreq6, ui->leFreq5, ui->leFreq6, 4}, ui->leFreq5, Acc2);
}

void ProfileMotion::on_comboBox_6_currentIndexChanged(int index)
{
    if (m_showing)
        return;
    if (index >= 0 && index < int(std::size(StepModes)))
        sm = StepModes[index];
    updateLabels();
}

void ProfileMotion::on_leFS2_editingFinished()
{
    updateAccelerations(Acc1);
}

void ProfileMotion::on_leFS4_editingFinished()
{
    updateAccelerations(Acc2);
}

void ProfileMotion::resetSliders()
{
    QSlider *sliders[] = {ui->hsFreq1, ui->hsFreq2, ui->hsFreq3,
                          ui->hsFreq4, ui->hsFreq5, ui->hsFreq6};
    {
        // a slider beyond the new range moves into it; the speed it showed stays as it is
        const QScopedValueRollback<bool> showing(m_showing, true);
        for (QSlider *slider : sliders)
            slider->setMaximum(ResumeSliderMaximum);
    }
    updateLabels();
    ui->hsFreq2->setValue(ResumeFreq1);
    ui->hsFreq3->setValue(ResumeFreq2);
    ui->hsFreq5->setValue(ResumeFreq3);
}

void ProfileMotion::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setPen(QPen(QColor(0, 153, 0), 2));
        const int y1 = drawnHeight(freq1.value());
        const int y2 = drawnHeight(freq2.value());
        const int y3 = drawnHeight(freq3.value());
        painter.drawLine(110, y1, 200, y1);
        painter.drawLine(210, y1, 290, y2);
        painter.drawLine(310, y2, 390, y2);
        painter.drawLine(410, y2, 490, y3);
        painter.drawLine(510, y3, 590, y3);
    }
    Applet::paintEvent(event);
}
