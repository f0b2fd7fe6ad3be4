#include "applethelper.h"

#include "applet.h"
#include "appletshell.h"
#include "heldcontrols.h"
#include "logtype.h"
#include "numbertext.h"
#include "prompter.h"
#include "register.h"
#include "registersetfile.h"
#include "typednumber.h"
#include "ui_applethelper.h"
#include "variable.h"
#include "wheelguard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

const QString PageStyle = QStringLiteral(
        "<style type=\"text/css\">p {font-family: Verdana;font-size:12px;margin-top:1px;"
        "color:#585858; line-height: 100%;}body {font-family: Calibri;}strong {font-size:14px;"
        "color:#303030;font-weight: bold;}item {color:#303030;}em {font-size:12px;font-style: "
        "italic;color:#BDBDBD;font-style: bold}h1 {font-weight: bold;background-color:#A8E39F;"
        "text-align:left;}div {font-size:12px;}ul {list-style-type: disc;}fu {font-style: "
        "italic;font-weight: bold;}par {color: green;}</style>");

// Fill 1 gives a variable 28 one bits, as it always has.
constexpr int FillOnesVariable = 268435455;

// The value field's width as the form has it; it grows for the longest value of the names.
constexpr int ValueFieldWidth = 100;

// A limit of a variable as the value field would show it: the field shows 32 bits, so a wider
// limit (an unbounded one among them) is as long as the longest number the field shows.
QString numberText(double limit)
{
    constexpr double reach = 4294967295.0;
    return shownNumberText(std::clamp(limit, -reach, reach));
}

// Until the first search there is no highlighting to take back; all help windows share this.
bool noSearchYet = true;

// The number the value field's text stands for, as a field reads it typed: digits in the field's
// base, where a prefix ("0x", "0b", "0d") names another; in base 10 also a decimal fraction. A
// whole number goes as one, as a pipe client would send it. Invalid when the text is no number.
QVariant enteredNumber(const QString &text, int base)
{
    const double number = CustomControls::readTypedNumber(text, base).number;
    if (!std::isfinite(number))
        return QVariant();
    constexpr double reach = 9223372036854775808.0;
    if (number == std::trunc(number) && number >= -reach && number < reach)
        return qlonglong(number);
    return number;
}

} // namespace

AppletHelper::AppletHelper(Applet *applet, const QString &title)
    : QWidget(nullptr), m_applet(applet), ui(new Ui::AppletHelper)
{
    ui->setupUi(this);
    setWindowTitle(title);
    ui->teHelp->setReadOnly(true);
    ui->teFunctions->setReadOnly(true);
    setStyleSheet(QStringLiteral("QTextEdit{background: rgb(255,255,240)}"));
    ui->leResultInt->hide();
    ui->leResultReal->hide();
    ui->leResultText->show();
    ui->tabWidget->setCurrentIndex(0);
    // Get shows the value in use there, which no array text is
    ui->leValue->setNumbersOnly(true);
    // a turn of the wheel on its way past must not choose a name or a register-set file
    CustomControls::guardWheelInside(this);

    connect(ui->pbUpdateAll, &QPushButton::clicked, this, &AppletHelper::slot_pbUpdateAll_clicked);
    connect(ui->pbGet, &QPushButton::clicked, this, &AppletHelper::slot_pbGet_clicked);
    connect(ui->pbSet, &QPushButton::clicked, this, &AppletHelper::slot_pbSet_clicked);
    connect(ui->pbFill0, &QPushButton::clicked, this, &AppletHelper::slot_pbFill0_clicked);
    connect(ui->pbFill1, &QPushButton::clicked, this, &AppletHelper::slot_pbFill1_clicked);
    connect(ui->pbRun, &QPushButton::clicked, this, &AppletHelper::slot_pbRun_clicked);
    connect(ui->pbExport, &QPushButton::clicked, this, &AppletHelper::slot_exportRegistersTo101);
    connect(ui->pbImport, &QPushButton::clicked, this, &AppletHelper::slot_importRegistersFrom101);
    connect(ui->cbConfigurations, &QComboBox::currentIndexChanged, this,
            &AppletHelper::slot_ApplyFile);
    connect(ui->leFind, &QLineEdit::textChanged, this, &AppletHelper::slot_FindInNodes);

    updateConfigurations();
    // the window follows its applet only while it is shown (showEvent)

    // An import writes a chip panel's registers, an operation of many commands on the board:
    // held while one runs.
    const auto importControls = [this] {
        return m_applet && m_applet->bulkWriteReachesBoard()
                ? QList<QWidget *> {ui->pbImport, ui->cbConfigurations}
                : QList<QWidget *> {};
    };
    (new CustomControls::HeldControls(this, importControls, importControls))->refresh();
}

AppletHelper::~AppletHelper()
{
    delete ui;
}

void AppletHelper::updateHelp(const QString &what)
{
    if (what.contains(QLatin1String("nodes")))
        updateNodes();
    if (what.contains(QLatin1String("functions")))
        updateFunctions();
}

void AppletHelper::updateNodes()
{
    m_nodesStale = false;
    const int scroll = ui->teHelp->verticalScrollBar()->value();
    const QString remembered = ui->cbName->currentText();

    QStringList names = m_applet ? m_applet->bindingNames() : QStringList();
    names.sort(Qt::CaseSensitive);
    QStringList entries;
    int widest = 0;
    m_page = PageStyle + QStringLiteral("<body>");
    for (const QString &name : std::as_const(names)) {
        const Binding *record = m_applet->binding(name);
        if (!record)
            continue;
        if (Register *reg = record->reg) {
            const QStringList fields = reg->fieldInfo(QStringLiteral("@purename;"), true, true)
                                               .split(QLatin1Char(';'));
            for (const QString &field : fields) {
                entries.append(QStringLiteral("%1[%2]").arg(name, field));
                const int bits = std::min(reg->addressedWidth(entries.constLast()), 32);
                widest = std::max(widest, int(QString::number((quint64(1) << bits) - 1).size()));
            }

            const QStringList info =
                    reg->fieldInfo(QStringLiteral("@bitn;@name;@value;@descr;"), true, true)
                            .split(QLatin1Char(';'));
            m_page += QStringLiteral("<p><strong><em>REG &nbsp;</em>%1[%2..0]</strong></p>")
                              .arg(name)
                              .arg(reg->width() - 1);
            m_page += QStringLiteral("<ul>");
            // groups of four; the empty piece after the last ';' starts none
            for (int i = 0; i + 4 < info.size(); i += 4) {
                m_page += QStringLiteral("<p><li><b>{%1}&nbsp; %2</b> = %3</li>%4</p>")
                                  .arg(info.at(i), info.at(i + 1), info.at(i + 2),
                                       info.at(i + 3).toHtmlEscaped());
            }
            m_page += QStringLiteral("</ul><br>");
        } else if (Variable *var = record->var) {
            entries.append(var->name());
            for (const double limit : {var->minimum(), var->maximum()})
                widest = std::max(widest, int(numberText(limit).size()));
            m_page += QStringLiteral("<p><strong><em>VARIABLE  &nbsp;</em>%1 </strong><br>=%3<br>"
                                     "%2<p>")
                              .arg(name, var->description().toHtmlEscaped(),
                                   QString::number(var->value(), 'g', 6));
        }
    }
    m_page += QStringLiteral("</body>");

    {
        const QSignalBlocker blocker(ui->cbName);
        ui->cbName->clear();
        ui->cbName->addItems(entries);
        ui->cbName->setEditText(remembered);
    }
    fitValueField(widest);
    ui->teHelp->clear();
    ui->teHelp->setHtml(m_page);
    ui->teHelp->verticalScrollBar()->setValue(scroll);
    const int match = ui->cbName->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (match >= 0)
        ui->cbName->setCurrentIndex(match);
}

void AppletHelper::fitValueField(int characters)
{
    QLineEdit *edit = ui->leValue;
    // the frame's style sheet gives the edit its font
    edit->ensurePolished();
    const QFontMetrics metrics = edit->fontMetrics();
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    // the edit keeps two pixels beside its text on either side, and one for the cursor
    const QMargins text = edit->textMargins();
    const QMargins contents = edit->contentsMargins();
    const int inner = characters * digit + 2 * 2 + 1 + text.left() + text.right() +
            contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    option.state |= QStyle::State_Sunken;
    const QSize room = edit->style()->sizeFromContents(
            QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), edit);
    edit->setMinimumWidth(room.width());
    edit->setMaximumWidth(std::max(room.width(), ValueFieldWidth));
}

void AppletHelper::updateFunctions()
{
    const int scroll = ui->teFunctions->verticalScrollBar()->value();
    m_page = PageStyle + QStringLiteral("<body>");
    ui->cbFunction->clear();
    QStringList functions;
    if (m_applet) {
        // a call with no name only brings the function help up to date
        m_applet->run(QString(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant());
        const QMap<QString, FunctionHelp> &help = m_applet->functionHelpMap();
        for (auto it = help.cbegin(); it != help.cend(); ++it) {
            m_page += QStringLiteral("<br><p><strong>%2.%1()</strong></p>")
                              .arg(it.key(), m_applet->objectName());
            m_page += QStringLiteral("<p>%1</p>").arg(it.value().description.toHtmlEscaped());
            m_page += QStringLiteral("<p><item>Parameters:</item></p><p style=\"margin-left: "
                                     "40px\"><par>%1</par></p>")
                              .arg(it.value().parameters);
            m_page += QStringLiteral("<p><item>Returns:</item></p><p style=\"margin-left: "
                                     "40px\"><par>%1</par></p>")
                              .arg(it.value().returns);
            functions.append(it.key());
        }
    }
    m_page += QStringLiteral("</body>");
    ui->cbFunction->addItems(functions);
    ui->teFunctions->clear();
    ui->teFunctions->setHtml(m_page);
    ui->teFunctions->verticalScrollBar()->setValue(scroll);
}

void AppletHelper::applet_changed()
{
    updateConfigurations();
    updateNodes();
}

void AppletHelper::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_applet && !m_following) {
        connect(m_applet, &Applet::signal_RegisterChanged, this, &AppletHelper::applet_changed);
        m_following = true;
    }
    if (m_configurationsStale)
        updateConfigurations();
    if (m_nodesStale)
        updateNodes();
}

void AppletHelper::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Following every announced write costs a directory scan (which reads the settings file) and
    // a page rebuild, and even an idle receiver makes each write of an automation run dearer;
    // a hidden window catches up when it is shown again.
    if (m_applet && m_following)
        disconnect(m_applet, &Applet::signal_RegisterChanged, this, &AppletHelper::applet_changed);
    m_following = false;
    m_nodesStale = true;
    m_configurationsStale = true;
}

void AppletHelper::keyPressEvent(QKeyEvent *event)
{
    // As a dialog closes: an Escape a field took for itself (undoing a real number's pending
    // change) never comes this far.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppletHelper::slot_pbGet_clicked()
{
    if (!m_applet)
        return;
    const QVariant result = m_applet->get(ui->cbName->currentText());
    // a variable's value as a pipe client's get gives it, its fraction and sign kept, so that Set
    // writes it back as it was
    ui->leValue->setRealValued(result.typeId() == QMetaType::Double);
    ui->leValue->setValue(result.isValid() ? result.toDouble() : 0.0);
}

void AppletHelper::slot_pbSet_clicked()
{
    if (!m_applet)
        return;
    const QString spec = ui->cbName->currentText();
    const QString typed = ui->leValue->text();
    // The value goes through the checks a pipe client's set of the same name goes through: a
    // typing slip is refused in words, never written as 0 or cut to the field's bits.
    QString why;
    // a value Get showed in decimal, a HEX field having no digits for it, says so ("0d1000.5")
    const QVariant value = enteredNumber(typed, ui->leValue->base());
    if (!value.isValid())
        why = tr("it is not a number");
    else if (m_applet->setFromClient(spec, value, &why))
        updateHelp(QStringLiteral("nodes"));
    if (why.isEmpty())
        return;
    ui->leValue->refuseText(why);
    // the user must see it, also with Log clear
    AppletShell::instance()->addLog(LogType::Error,
                                    tr("Set %1.%2 to \"%3\" refused: %4; nothing is written")
                                            .arg(m_applet->objectName(), spec, typed, why)
                                            .toHtmlEscaped());
}

void AppletHelper::slot_pbFill0_clicked()
{
    fill(0);
}

void AppletHelper::slot_pbFill1_clicked()
{
    fill(1);
}

void AppletHelper::fill(int bit)
{
    if (!m_applet)
        return;
    const QString text = ui->cbName->currentText();
    const qsizetype bracket = text.indexOf(QLatin1Char('['));
    const QString name = bracket < 0 ? text : text.left(bracket);
    const Binding *record = m_applet->binding(name);
    if (!record)
        return;
    // the whole register, whatever field the entry names; the page follows the applet's signal
    if (record->reg)
        record->reg->fill(bit);
    else if (record->var)
        record->var->setInteger(bit ? FillOnesVariable : 0);
}

void AppletHelper::slot_pbRun_clicked()
{
    QElapsedTimer timer;
    timer.start();
    const QString text = ui->leParameters->text();
    const QStringList parameters = text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
    QVariant result;
    if (parameters.size() > 5) {
        Prompter::instance()->critical(windowTitle(), QStringLiteral("Wrong number of parameters"),
                                       Prompter::Ok, Prompter::Ok);
    } else if (m_applet) {
        QList<QVariant> arguments;
        for (const QString &parameter : parameters)
            arguments.append(QVariant(parameter));
        result = m_applet->runWithArguments(ui->cbFunction->currentText(), arguments);
    }
    ui->lbElapsed->setText(QStringLiteral("%1 [ms]").arg(timer.elapsed()));
    showResult(result);
}

void AppletHelper::showResult(const QVariant &result)
{
    QWidget *shown = ui->leResultText;
    switch (result.typeId()) {
    case QMetaType::QByteArray:
        ui->leResultText->setText(QString::fromLatin1(result.toByteArray().toHex()));
        break;
    case QMetaType::Double:
        ui->leResultReal->setValue(result.toDouble());
        shown = ui->leResultReal;
        break;
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
        ui->leResultInt->setValue(result.toInt());
        shown = ui->leResultInt;
        break;
    default:
        ui->leResultText->setText(result.toString());
        break;
    }
    for (QWidget *field :
         {static_cast<QWidget *>(ui->leResultInt), static_cast<QWidget *>(ui->leResultReal),
          static_cast<QWidget *>(ui->leResultText)})
        field->setVisible(field == shown);
}

void AppletHelper::slot_FindInNodes(const QString &text)
{
    QTextDocument *document = ui->teHelp->document();
    if (!noSearchYet)
        document->undo();
    noSearchYet = false;
    if (text.isEmpty())
        return;

    QTextCharFormat highlight;
    highlight.setBackground(QBrush(Qt::blue, Qt::SolidPattern));
    // one edit block per search, so the next search takes all of it back with one undo
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (QTextCursor found = document->find(text); !found.isNull();
         found = document->find(text, found)) {
        found.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        edit.setPosition(found.anchor());
        edit.setPosition(found.position(), QTextCursor::KeepAnchor);
        edit.mergeCharFormat(highlight);
    }
    edit.endEditBlock();
    const QTextCursor first = document->find(text);
    if (!first.isNull())
        ui->teHelp->setTextCursor(first);
}

void AppletHelper::slot_pbUpdateAll_clicked()
{
    updateConfigurations();
}

QString AppletHelper::fileFilter() const
{
    return QStringLiteral("Files (%1)")
            .arg(RegisterSetFile::pattern(m_applet ? m_applet->objectName() : QString()));
}

bool AppletHelper::chooseExportNames(QStringList *chosen)
{
    chosen->clear();
    const QStringList names = m_applet ? m_applet->bindingNames() : QStringList();
    if (names.isEmpty())
        return true;
    return Prompter::instance()->chooseItems(QStringLiteral("REGISTER"), names,
                                             0 /* check boxes */, chosen);
}

void AppletHelper::slot_exportRegistersTo101()
{
    QStringList names;
    // Escape or Cancel in the choice ends the export
    if (!chooseExportNames(&names))
        return;
    const QString path = Prompter::instance()->saveFileName(QStringLiteral("Save file"), QString(),
                                                            fileFilter());
    if (!path.isEmpty() && !names.isEmpty() && m_applet) {
        QList<RegisterSetItem> items;
        for (const QString &name : names) {
            if (const Binding *record = m_applet->binding(name))
                items.append({name, record->reg, record->var});
        }
        QString error;
        if (RegisterSetFile::write(path, RegisterSetFile::text(items), &error)) {
            AppletShell::instance()->addPath(QFileInfo(path).absolutePath());
        } else {
            reportFailure(QStringLiteral("Save file"),
                          QStringLiteral("Could not save %1: %2").arg(path, error));
        }
    }
    updateConfigurations();
}

void AppletHelper::slot_importRegistersFrom101()
{
    applyFile(Prompter::instance()->openFileName(QStringLiteral("Load file"), QString(),
                                                 fileFilter()));
}

bool AppletHelper::applyFile(const QString &path)
{
    if (path.isEmpty() || !m_applet)
        return false;
    // The import writes the chip's registers, one operation on the board: while another runs
    // nothing of it is done. What comes before the write runs no events, so none starts between.
    if (m_applet->refuseBulkWrite(QStringLiteral("import of %1").arg(QFileInfo(path).fileName())))
        return false;
    QList<RegisterSetEntry> entries;
    RegisterSetRest rest;
    QString error;
    if (!RegisterSetFile::read(path, &entries, &error, &rest)) {
        reportFailure(QStringLiteral("Load file"),
                      QStringLiteral("Could not open %1: %2").arg(path, error));
        return false;
    }
    const QString fileName = QFileInfo(path).fileName();
    const int taken = RegisterSetFile::apply(m_applet, fileName, entries, rest);
    updateHelp(QStringLiteral("nodes"));
    m_applet->slot_updateAllControls();
    // a file of which nothing could be used changes nothing on the board either, as apply said
    if (taken == 0)
        return true;
    m_applet->writeParameters(QStringLiteral("*"));
    return true;
}

void AppletHelper::slot_ApplyFile()
{
    applyFile(ui->cbConfigurations->currentText());
    const QSignalBlocker blocker(ui->cbConfigurations);
    ui->cbConfigurations->setCurrentIndex(0);
}

void AppletHelper::updateConfigurations()
{
    m_configurationsStale = false;
    const QSignalBlocker blocker(ui->cbConfigurations);
    ui->cbConfigurations->clear();
    ui->cbConfigurations->addItem(QString());
    if (!m_applet)
        return;
    const QString pattern = RegisterSetFile::pattern(m_applet->objectName());
    for (const QString &path : AppletShell::instance()->paths()) {
        const QDir dir(path);
        for (const QString &file : dir.entryList({pattern}, QDir::Files))
            ui->cbConfigurations->addItem(dir.filePath(file));
    }
    ui->cbConfigurations->setCurrentIndex(0);
}

void AppletHelper::reportFailure(const QString &title, const QString &text)
{
    AppletShell::instance()->addLog(LogType::Error, text.toHtmlEscaped());
    if (interactiveMode)
        Prompter::instance()->warning(title, text, QString(), Prompter::Ok, Prompter::Ok);
}
