#include "characteristic.h"

#include "heldcontrols.h"
#include "lineedit.h"
#include "ui_characteristic.h"

#include <qcustomplot.h>

Characteristic *characteristicApplet = nullptr;

namespace {

struct GraphLook
{
    const char *name;
    QColor colour;
};

const GraphLook Graphs[] = {
        {"Bemf_X_max", QColor(255, 0, 255)}, {"Bemf_X_min", QColor(255, 140, 0)},
        {"Bemf_X_mean", QColor(255, 0, 0)},  {"Bemf_Y_max", QColor(139, 0, 139)},
        {"Bemf_Y_min", QColor(0, 255, 255)}, {"Bemf_Y_mean", QColor(0, 0, 255)},
};

const char *const DeviceNames[] = {"KDM20847", "KDM20844", "KDM20841"};

// PointsNum's index 0, 1, 2 asks for 20, 50, 100 samples; the count kept is one more.
int samplesFor(int index)
{
    switch (index) {
    case 0:
        return 21;
    case 1:
        return 51;
    case 2:
        return 101;
    default:
        return 0;
    }
}

} // namespace

Characteristic::Characteristic(QWidget *parent)
    : Applet(parent),
      m_held(new CustomControls::HeldControls(
              this, [this] { return launchButton(); }, [this] { return launchButton(); }))
{
    setObjectName(QStringLiteral("Characteristic"));
    // the size characteristic.ui draws the panel at
    buildFormWhenShown(QSize(954, 642));
    setWindowTitle(QStringLiteral("BEMF characterization"));
}

void Characteristic::buildForm()
{
    ui = new Ui::Characteristic;
    ui->setupUi(this);
    // Under the program's style sheet the form's small font does not reach the widgets by
    // itself, and the form's places are measured for it.
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont))
            widget->setFont(font());
    }
    // The axes take their fonts from the plot's as it is made, which inside the panel's window is
    // the window's and not yet the form's: they get the form's, as a panel made on its own has.
    QCustomPlot *plot = ui->plotCH1;
    const QFont text = plot->font();
    const QFont selected(text.family(), text.pointSize(), QFont::Bold);
    for (QCPAxis *axis : plot->axisRect()->axes()) {
        axis->setLabelFont(text);
        axis->setTickLabelFont(text);
        axis->setSelectedLabelFont(selected);
        axis->setSelectedTickLabelFont(selected);
    }
    m_held->refresh();
}

QList<QWidget *> Characteristic::launchButton() const
{
    return ui ? QList<QWidget *> {ui->pushButton_launch} : QList<QWidget *> {};
}

Characteristic::~Characteristic()
{
    // a sweep under way ends while the form is still there
    m_run.reset();
    delete ui;
}

bool Characteristic::init()
{
    // the board's generator runs at whole hertz from 1 up: a lower frequency is refused as it is
    // typed or set, not sent, and so is a lower step, which would send a frequency twice
    freqTest1.setDefinition(QStringLiteral("@variable=FreqTest1@value=1000@min=1"));
    freqTest2.setDefinition(QStringLiteral("@variable=FreqTest2@value=2000@min=1"));
    freqTestStep.setDefinition(QStringLiteral("@variable=FreqTestStep@value=100@min=1"));
    pointsNum.setDefinition(QStringLiteral("@variable=PointsNum"));
    device.setDefinition(QStringLiteral("@variable=Device"));
    // Both pick an entry of their box by its index: a fraction would run a sweep other than the
    // one the box shows (a device of 1.5 shows KDM20844 and sweeps the KDM20841). A whole number
    // past the box's entries is taken as it always was (a device of 5 sweeps the KDM20841).
    for (Variable *choice : {&pointsNum, &device})
        choice->setWholeNumbersOnly(true);
    for (Variable *variable : {&freqTest1, &freqTest2, &freqTestStep, &pointsNum, &device})
        addVariable(variable);
    return true;
}

QVariant Characteristic::run(const QString &, const QVariant &, const QVariant &, const QVariant &,
                             const QVariant &, const QVariant &)
{
    return QVariant(false);
}

bool Characteristic::accessParameter(int, const QString &)
{
    return false;
}

bool Characteristic::writeParameter(const QString &name)
{
    return binding(name) != nullptr;
}

void Characteristic::suspend()
{
    // the board has gone: a sweep, or one still setting up, would only collect failed reads
    if (sweeping || m_run)
        stopRequested = true;
}

void Characteristic::resume()
{
    setupPlot();
}

QCustomPlot *Characteristic::plot() const
{
    return ui ? ui->plotCH1 : nullptr;
}

void Characteristic::formReady()
{
    if (plotSetUp)
        setupGraphs();
}

void Characteristic::setupPlot()
{
    plotSetUp = true;
    if (ui)
        setupGraphs();
    const double index = pointsNum.value();
    for (int choice = 0; choice < 3; ++choice) {
        if (index == choice)
            samplesPerFrequency = samplesFor(choice);
    }
}

void Characteristic::setupGraphs()
{
    QCustomPlot *plot = ui->plotCH1;
    if (plot->graphCount() == 0) {
        for (int i = 0; i < 6; ++i)
            plot->addGraph();
    }
    plot->xAxis->setLabel(QStringLiteral("Frequency [Hz]"));
    plot->yAxis->setLabel(QStringLiteral("Bemf[-]"));
    for (int i = 0; i < 6 && i < plot->graphCount(); ++i) {
        plot->graph(i)->setPen(QPen(Graphs[i].colour));
        plot->graph(i)->setName(QString::fromLatin1(Graphs[i].name));
    }
    plot->legend->setVisible(true);
    plot->legend->setBrush(QBrush(QColor(255, 255, 255, 150)));
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
}

void Characteristic::on_pushButton_reset_clicked()
{
    stopRequested = true;
}

void Characteristic::on_lineEdit_NXTfreq_3_editingFinished()
{
    rangeEdited(true);
}

void Characteristic::on_lineEdit_NXTfreq_2_editingFinished()
{
    rangeEdited(false);
}

void Characteristic::rangeEdited(bool endEdited)
{
    // The check reads what the sweep will use: the field's own commit has run, and a text it
    // refused left the variable as it was.
    const double start = freqTest1.value();
    const double end = freqTest2.value();
    if (!(end < start))
        return;
    if (endEdited)
        correctField(freqTest2, start);
    else
        correctField(freqTest1, end);
}

void Characteristic::correctField(Variable &variable, double value)
{
    // The field has been left already and will see no further commit: the correction goes into
    // the variable at once, and the field shows it as the value in use, not as a pending edit.
    variable.setValue(value);
    slot_updateControls(variable.name());
}

void Characteristic::applyFieldsBeingEdited()
{
    // A Launch that does not take the focus (a button that takes none on some platforms, a
    // click() from code) would otherwise sweep what the fields no longer show: a typed number
    // is applied, with its check, and a refused text gives way to the value in use.
    using Check = void (Characteristic::*)();
    const std::pair<CustomControls::LineEdit *, Check> fields[] = {
            {ui->lineEdit_NXTfreq_2, &Characteristic::on_lineEdit_NXTfreq_2_editingFinished},
            {ui->lineEdit_NXTfreq_3, &Characteristic::on_lineEdit_NXTfreq_3_editingFinished},
            {ui->lineEdit_NXTfreq_4, nullptr},
    };
    for (const auto &[edit, check] : fields) {
        if (edit->isModified() || edit->holdsRefusedText()) {
            edit->finishEditing();
            if (check)
                (this->*check)();
        }
    }
}

void Characteristic::on_comboBox_6_currentIndexChanged(int index)
{
    if (const int samples = samplesFor(index))
        samplesPerFrequency = samples;
}

void Characteristic::on_comboBox_device_currentIndexChanged(int index)
{
    if (index >= 0 && index < 3)
        ui->label_5->setText(QString::fromLatin1(DeviceNames[index]));
}

void Characteristic::on_pushButton_launch_clicked()
{
    // the button is off while a sweep runs; this also holds off a click that came in some other way
    if (sweeping || m_run)
        return;
    applyFieldsBeingEdited();
    if (device == 0)
        sweepK847();
    else if (device == 1)
        sweepK844();
    else
        sweepK841();
}

void Characteristic::setSweeping(bool on)
{
    sweeping = on;
    ui->pushButton_reset->setEnabled(on);
    m_held->setEnabled({ui->pushButton_launch}, !on);
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->lineEdit_NXTfreq_2),
          static_cast<QWidget *>(ui->lineEdit_NXTfreq_3),
          static_cast<QWidget *>(ui->lineEdit_NXTfreq_4), static_cast<QWidget *>(ui->label_15),
          static_cast<QWidget *>(ui->label_21), static_cast<QWidget *>(ui->label_23),
          static_cast<QWidget *>(ui->label_62), static_cast<QWidget *>(ui->label_24),
          static_cast<QWidget *>(ui->comboBox_6)})
        widget->setEnabled(!on);
}
